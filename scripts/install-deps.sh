#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need; with
# --packaging, also what `make package` and `make test-packages` need (Debian's build flags and
# tools, lintian, hardening-check, diffoscope). Idempotent: it asks apt only when a package is
# missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-tools-dev libqt6uitools6 libqt6opengl6-dev qt6-multimedia-dev qt6-image-formats-plugins
  libqt6svg6 qt6-svg-dev
  libzxing-dev libcurl4-openssl-dev libssl-dev openssl nlohmann-json3-dev libicu-dev libsqlite3-dev
  libpng-dev zlib1g-dev libcpp-httplib-dev libpugixml-dev libsecret-1-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth gnome-keyring dbus-x11 libglib2.0-bin imagemagick fonts-dejavu-core poppler-utils
  gstreamer1.0-plugins-good libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev curl
  file desktop-file-utils appstream fonts-dejavu-extra python3
)

if [ "${1:-}" = --packaging ]; then
  packages+=(dpkg-dev binutils lintian devscripts diffoscope-minimal man-db)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
