#!/usr/bin/env bash
# Validates installed files from BUILD in a scratch prefix, as their readers see them:
#   validate.sh metadata BUILD         the desktop entry (desktop-file-validate), the metainfo with
#                                      its desktop entry and icons (appstreamcli validate-tree)
#   validate.sh unit BUILD PREFIX      the sandbox's systemd user unit (systemd-analyze verify, and
#                                      security: an exposure of at most 3.0)
#   validate.sh manuals BUILD          the manual pages (man --warnings)
# Any error, warning or hint fails. Exits 77 (a skip) when the validator is not installed.
set -euo pipefail
what=${1:?usage: validate.sh metadata|unit|manuals BUILD [PREFIX]}
build=${2:?usage: validate.sh metadata|unit|manuals BUILD [PREFIX]}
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
    # A phone's software centre lists only what says it fits one.
    metainfo=$(echo "$tree"/usr/share/metainfo/*.metainfo.xml)
    for declaration in '<display_length compare="ge">360</display_length>' '<control>touch</control>'; do
      grep -qF "$declaration" "$metainfo" || { echo "${metainfo##*/}: no $declaration"; status=1; }
    done
    grep -qx 'X-Purism-FormFactor=Workstation;Mobile;' "$tree"/usr/share/applications/*.desktop \
      || { echo "the desktop entry declares no phone form factor"; status=1; }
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
    # Its Documentation= page is looked up with man, among the installed pages.
    out=$(MANPATH=$tree/usr/share/man XDG_RUNTIME_DIR=$tree/run systemd-analyze --user verify "$tree"/units/*.service 2>&1) || status=1
    [ -z "$out" ] || { echo "$out"; status=1; }
    # Its sandboxing: an exposure of at most 3.0 (30 on the tool's scale of 100).
    for unit in "$tree"/units/*.service; do
      out=$(XDG_RUNTIME_DIR=$tree/run systemd-analyze --user security --offline=true --threshold=30 "$unit" 2>&1) \
        || { echo "$out"; status=1; }
      grep -F 'Overall exposure level' <<<"$out"
      grep -qx 'Documentation=man:farepay-sandbox(1)' "$unit" || { echo "${unit##*/}: no Documentation= of its manual"; status=1; }
    done
    ;;
  manuals)
    need man
    cmake --install "$build" --prefix "$tree/usr" >/dev/null
    for page in "$tree"/usr/share/man/man*/*.gz; do
      # What lintian runs: every warning of the formatter is a fault of the page.
      out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
      [ -z "$out" ] || { echo "${page##*/}: $out"; status=1; }
      text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
      grep -q '^NAME' <<<"$text" || { echo "${page##*/}: renders no NAME section"; status=1; }
    done
    [ "$(ls "$tree"/usr/share/man/man1/ | wc -l)" -ge 2 ] || { echo "fewer than two manual pages"; status=1; }
    ;;
  *) echo "validate.sh: no check named $what" >&2; exit 2 ;;
esac
exit $status
