#!/usr/bin/env bash
# `packaging/validate.sh BUILD`: installs the application's files from BUILD into a scratch
# prefix and validates what a launcher and a software centre read there: the desktop entry
# (desktop-file-validate) and the metainfo with its desktop entry and icons (appstreamcli
# validate-tree). Any error, warning or hint fails. Exits 77 (a skip) without the validators.
set -euo pipefail
build=${1:?usage: validate.sh BUILD}
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)"; exit 77; }
done
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cmake --install "$build" --component app --prefix "$tree/usr" >/dev/null
status=0
for entry in "$tree"/usr/share/applications/*.desktop; do
  out=$(desktop-file-validate "$entry" 2>&1) || status=1
  [ -z "$out" ] || { echo "${entry##*/}: $out"; status=1; }
done
out=$(appstreamcli validate-tree --no-net --pedantic --explain "$tree" 2>&1) || status=1
echo "$out"
# Pedantic hints pass appstreamcli; here they fail too.
if grep -Eq '^[EWIP]: ' <<<"$out"; then status=1; fi
exit $status
