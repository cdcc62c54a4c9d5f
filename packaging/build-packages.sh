#!/usr/bin/env bash
# `packaging/build-packages.sh BUILD [CMAKE-ARG...]` (`make package`): builds the Debian packages
# farepay and farepay-sandbox, with their -dbgsym packages, into BUILD, as a Debian package build
# would: the compiler and linker flags of dpkg-buildflags with every hardening feature, this
# checkout's path mapped away (-ffile-prefix-map), no build-tree path compiled in, and every time
# stamp that of the latest packaging/changelog entry (SOURCE_DATE_EPOCH), so that two builds of a
# commit give the same bytes. JOBS: build jobs (default 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: build-packages.sh BUILD [CMAKE-ARG...]}
shift
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cd "$root"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Stack clash protection and, on x86, control-flow protection (CET): later dpkg releases add them
# under hardening=+all, Debian 12's leaves them to the package.
extra=-fstack-clash-protection
case $(dpkg-architecture -qDEB_HOST_ARCH_CPU) in amd64 | i386) extra="$extra -fcf-protection" ;; esac
export DEB_CXXFLAGS_MAINT_APPEND=$extra
flags() { dpkg-buildflags --get "$1"; }
# A compiler cache with a base folder compiles the sources by relative paths, which the debug
# information keeps: the package would then depend on whether the cache was used.
export CCACHE_BASEDIR=
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
# Generated sources keep the time they were made with (the resources' file times, say): a new
# changelog entry starts the build afresh.
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/source-date-epoch" 2>/dev/null)" != "$SOURCE_DATE_EPOCH" ]; then
  rm -rf "$build"
fi
mkdir -p "$build"
echo "$SOURCE_DATE_EPOCH" >"$build/source-date-epoch"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DFAREPAY_BENCH=OFF -DFAREPAY_BUILD_TREE_FILES=OFF \
  -DFAREPAY_WERROR=ON -DExtraTrustAnchor=farepay-sandbox/certs/ca.crt \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" "$@" >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target package_contents
rm -f "$build"/*.deb "$build"/*.ddeb
(cd "$build" && cpack >cpack.log) || { cat "$build/cpack.log"; exit 1; }
# CPack lists the -dbgsym packages' files in their md5sums by its staging paths in the build
# folder; they are listed again as dpkg reads them, relative to the root, with the control
# archive made as deterministically as the rest.
for ddeb in "$build"/*.ddeb; do
  fix=$(mktemp -d)
  (
    cd "$fix"
    ar x "$ddeb"
    mkdir control
    tar -xzf control.tar.gz -C control
    sed -i 's|  /.*/usr/lib/debug/|  usr/lib/debug/|' control/md5sums
    ! grep -q '  /' control/md5sums
    tar -C control --mtime="@$SOURCE_DATE_EPOCH" --owner=root:0 --group=root:0 --mode=0644 -cf - ./md5sums ./control \
      | gzip -9n >control.tar.gz
    rm "$ddeb"
    ar -rcD "$ddeb" debian-binary control.tar.gz data.tar.xz
  )
  rm -rf "$fix"
done
ls -l "$build"/*.deb "$build"/*.ddeb
