#!/usr/bin/env bash
# Validates installed files from BUILD in a scratch prefix, as their readers see them:
#   validate.sh metadata BUILD         the desktop entry (desktop-file-validate), the metainfo with
#                                      its desktop entry and icons (appstreamcli validate-tree)
#   validate.sh unit BUILD PREFIX      the sandbox's systemd user unit (systemd-analyze verify)
# Any error, warning or hint fails. Exits 77 (a skip) when the validator is not installed.
set -euo pipefail
what=${1:?usage: validate.sh metadata|unit BUILD [PREFIX]}
build=${2:?usage: validate.sh metadata|unit BUILD [PREFIX]}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)"; exit 77; }
  done
}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
status=0
case $what in
  metadata)
    need desktop-file-validate appstreamcli
    cmake --install "$build" --component app --prefix "$tree/usr" >/dev/null
    for entry in "$tree"/usr/share/applications/*.desktop; do
      out=$(desktop-file-validate "$entry" 2>&1) || status=1
      [ -z "$out" ] || { echo "${entry##*/}: $out"; status=1; }
    done
    out=$(appstreamcli validate-tree --no-net --pedantic --explain "$tree" 2>&1) || status=1
    echo "$out"
    # Pedantic hints pass appstreamcli; here they fail too.
    if grep -Eq '^[EWIP]: ' <<<"$out"; then status=1; fi
    ;;
  unit)
    prefix=${3:?usage: validate.sh unit BUILD PREFIX}
    need systemd-analyze
    cmake --install "$build" --component sandbox --prefix "$tree/usr" >/dev/null
    # The unit names its programs under PREFIX; here they are under the scratch prefix.
    mkdir "$tree/units" "$tree/run" && chmod 700 "$tree/run"
    for unit in "$tree"/usr/lib/systemd/user/*.service; do
      sed "s|=$prefix/|=$tree/usr/|" "$unit" >"$tree/units/${unit##*/}"
    done
    out=$(XDG_RUNTIME_DIR=$tree/run systemd-analyze --user verify "$tree"/units/*.service 2>&1) || status=1
    [ -z "$out" ] || { echo "$out"; status=1; }
    ;;
  *) echo "validate.sh: no check named $what" >&2; exit 2 ;;
esac
exit $status
