#!/usr/bin/env bash
# Puts cpp-httplib's single header, of the very version and Debian patches installed, in DEST
# (DEST/httplib.h), for builds that compile the library into the code under test (the fuzz
# targets, so that its HTTP parsing is instrumented too). Debian installs it as a compiled
# library; the header comes from Debian's source package of the same version, fetched with a
# private apt state that leaves the system's sources untouched.
set -euo pipefail

dest=${1:?usage: httplib-header.sh DEST}
version=$(dpkg-query -W -f='${source:Version}' libcpp-httplib-dev)
[ -f "$dest/httplib.h" ] && [ "$(cat "$dest/VERSION" 2>/dev/null)" = "$version" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src http://deb.debian.org/debian $codename main" >"$work/sources.list"
apt_private=(-q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent
             -o Dir::State::Lists="$work/lists" -o APT::Sandbox::User=root)
apt-get "${apt_private[@]}" update >/dev/null
(cd "$work" && apt-get "${apt_private[@]}" source --download-only "cpp-httplib=$version" >/dev/null)

mkdir -p "$work/src"
tar -C "$work/src" --strip-components=1 -xf "$work"/cpp-httplib_*.orig.tar.*
tar -C "$work/src" -xf "$work"/cpp-httplib_*.debian.tar.*
if [ -f "$work/src/debian/patches/series" ]; then
  while read -r patch; do
    case "$patch" in ''|'#'*) continue ;; esac
    patch -d "$work/src" -p1 -s <"$work/src/debian/patches/$patch"
  done <"$work/src/debian/patches/series"
fi
mkdir -p "$dest"
cp "$work/src/httplib.h" "$dest/httplib.h"
echo "$version" >"$dest/VERSION"
echo "cpp-httplib $version single header in $dest"
