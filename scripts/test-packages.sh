#!/usr/bin/env bash
# `scripts/test-packages.sh [PACKAGE_BUILD]` (`make test-packages`): checks the packages that
# `make package` built as Debian checks them, then uses them on a fresh machine.
#
# Here: lintian -I --pedantic on both (no tag but those overridden, each with its reason in
# packaging/lintian/), hardening-check on every ELF file, separate debug files by build ID in the
# -dbgsym packages, no path of this checkout in any installed file, the desktop entry and the
# AppStream metainfo as installed (desktop-file-validate, appstreamcli validate --pedantic), and
# a second build of the same sources in another folder giving the same bytes (diffoscope shows
# what differs).
#
# Then it installs the two packages into a fresh minimal Debian 12 (../shared/tools/fresh-machine.sh,
# which clones the committed HEAD), starts the sandbox as its user unit does, starts the installed
# application against it without a display and compares its painted frames with the sign-in screen
# that the same packages paint here, then removes both packages and looks for anything of theirs
# left outside the user's data. The packages and that reference frame travel into the fresh machine
# on standard input.
#
# Inside the fresh machine the same script runs as `scripts/test-packages.sh --inside`.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != --inside ]; then
  build=${1:-build-package}
  case "$build" in /*) ;; *) build="$root/$build" ;; esac
  # The shared folder sits beside the checkout (a worktree: beside the worktrees' folder).
  fresh=${FRESH_MACHINE:-}
  for candidate in "$root/../shared" "$root/../../shared"; do
    [ -n "$fresh" ] || [ ! -x "$candidate/tools/fresh-machine.sh" ] || fresh=$candidate/tools/fresh-machine.sh
  done
  [ -n "$fresh" ] || { echo "test-packages: no ../shared/tools/fresh-machine.sh (or set FRESH_MACHINE)" >&2; exit 2; }
  shopt -s nullglob
  debs=("$build"/farepay_*.deb "$build"/farepay-sandbox_*.deb)
  ddebs=("$build"/farepay-dbgsym_*.ddeb "$build"/farepay-sandbox-dbgsym_*.ddeb)
  [ ${#debs[@]} -eq 2 ] || { echo "test-packages: no packages in $build (make package)" >&2; exit 2; }
  [ ${#ddebs[@]} -eq 2 ] || { echo "test-packages: no -dbgsym packages in $build" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  fail() { echo "test-packages: FAILED: $*" >&2; exit 1; }
  step() { echo "== $*"; }

  step "lintian -I --pedantic"
  # As root lintian says it would rather not be; that is no tag.
  lintian -I --pedantic --show-overrides "${debs[@]}" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian" \
    | sed 's/^/  /'
  ! grep -Eq '^[EWIPX]: ' "$work/lintian" || fail "lintian reports tags that are not overridden"
  echo "  $(grep -c '^O: ' "$work/lintian" || true) overridden, none else"

  tree=$work/tree
  mkdir "$tree"
  for deb in "${debs[@]}" "${ddebs[@]}"; do dpkg-deb -x "$deb" "$tree"; done
  elves=()
  while IFS= read -r -d '' f; do
    [ "$(od -An -tx1 -N4 "$f")" = " 7f 45 4c 46" ] && elves+=("$f")
  done < <(find "$tree" -path "$tree/usr/lib/debug" -prune -o -type f -print0 | sort -z)

  step "hardening-check"
  # Control-flow protection: every object of ours is compiled with -fcf-protection (checked
  # below), but Debian 12's C library startup files (Scrt1.o, crti.o) are not, so the linker
  # rightly marks no program of Debian 12 as protected; forcing the mark would claim it for
  # them. The media module's only string functions are memmove and memset into containers'
  # storage, whose size the compiler cannot know: _FORTIFY_SOURCE has nothing to check there.
  for elf in "${elves[@]}"; do
    options=(--nocfprotection)
    [ "${elf##*/}" != libfarepay_media.so ] || options+=(--nofortify)
    hardening-check "${options[@]}" "$elf" | sed "s|$tree||" || fail "hardening-check: ${elf#"$tree"}"
  done
  unmarked=$(find "$build" -name '*.o' -exec sh -c 'readelf -n "$1" | grep -q "x86 feature: IBT, SHSTK" || echo "$1"' _ {} \;)
  if [ "$(dpkg-architecture -qDEB_HOST_ARCH)" = amd64 ]; then
    [ -z "$unmarked" ] || fail "objects compiled without control-flow protection: $unmarked"
    echo "  every object file of the build carries IBT and SHSTK"
  fi

  step "debug symbols"
  for elf in "${elves[@]}"; do
    id=$(readelf -n "$elf" | sed -n 's/.*Build ID: //p')
    [ -n "$id" ] || fail "${elf#"$tree"} has no build ID"
    debug=$tree/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    # grep reads to the end (no -q): under pipefail, a reader left writing to a grep that has
    # already quit would fail the pipeline with SIGPIPE whatever grep found.
    [ -s "$debug" ] && readelf -S "$debug" 2>/dev/null | grep '\.debug_info' >/dev/null || fail "no debug information for ${elf#"$tree"}"
    ! readelf -S "$elf" | grep -E '\.(debug_info|comment|symtab)\b' >/dev/null || fail "${elf#"$tree"} is not stripped"
    echo "  ${elf#"$tree"}: ${debug#"$tree"}"
  done

  step "no path of the build"
  for path in "$root" "$build"; do
    found=$(grep -rlF "$path" "$tree" || true)
    [ -z "$found" ] || fail "$path is in: $found"
    for deb in "${debs[@]}" "${ddebs[@]}"; do
      ! dpkg-deb --ctrl-tarfile "$deb" | tar -xO | grep -F "$path" >/dev/null || fail "$path is in the control files of ${deb##*/}"
    done
  done
  echo "  neither $root nor $build is in any file (or control file) of the four packages"

  step "desktop entry and AppStream metainfo"
  for entry in "$tree"/usr/share/applications/*.desktop; do
    out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
    echo "  ${entry#"$tree"}: valid"
  done
  out=$(appstreamcli validate-tree --no-net --pedantic --explain "$tree" 2>&1) || fail "appstreamcli: $out"
  ! grep -Eq '^[EWIP]: ' <<<"$out" || fail "appstreamcli: $out"
  echo "  $(sed -n '$p' <<<"$out")"

  step "reproducible: the same sources built again in another folder"
  # The sources as they are (committed or not), without build folders or local data.
  again=$work/elsewhere/farepay
  mkdir -p "$again"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$again")
  # With the first build's settings (CMAKE_ARGS, as `make package` was given them), every
  # object compiled anew (a compiler cache would hand back the first build's).
  # shellcheck disable=SC2086
  (cd "$again" && CCACHE_DISABLE=1 ./packaging/build-packages.sh build-package ${CMAKE_ARGS:-} >"$work/again.log" 2>&1) \
    || { tail -n 30 "$work/again.log"; fail "the second build failed"; }
  for deb in "${debs[@]}" "${ddebs[@]}"; do
    other=$again/build-package/${deb##*/}
    if cmp -s "$deb" "$other"; then
      echo "  ${deb##*/}: identical ($(sha256sum <"$deb" | cut -c1-16))"
    else
      command -v diffoscope >/dev/null && diffoscope --text - "$deb" "$other" | head -n 80
      fail "${deb##*/} differs between the two builds"
    fi
  done

  # The reference: the first frame the packaged program paints for a new user, on Qt's minimal
  # platform, which writes every frame it would show to outputNNNN.png in the working folder.
  ref=$work/ref
  mkdir "$ref"
  (cd "$ref" && exec env -i HOME="$ref" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=minimal:enable_fonts \
    QT_DEBUG_BACKINGSTORE=1 "$tree/usr/bin/farepay") >"$ref/app.log" 2>&1 &
  app=$!
  for _ in $(seq 150); do
    identify "$ref/output0000.png" >/dev/null 2>&1 && break
    sleep 0.2
  done
  kill $app 2>/dev/null; wait $app 2>/dev/null || true
  identify "$ref/output0000.png" >/dev/null 2>&1 || { cat "$ref/app.log"; echo "test-packages: the build paints nothing" >&2; exit 1; }
  # A painted screen has text, pictures and gradients; a blank or flat one a few colours.
  colours=$(identify -format '%k' "$ref/output0000.png")
  [ "$colours" -ge 100 ] || { echo "test-packages: the reference frame has only $colours colours" >&2; exit 1; }
  cp "$ref/output0000.png" "$ref/reference.png"
  cp "${debs[@]}" "$ref/"
  cd "$root"
  tar -C "$ref" -c reference.png "${debs[@]##*/}" | "$fresh" "scripts/test-packages.sh --inside"
  exit
fi

# ---- inside the fresh machine, as root ----
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
user=rider
home=/home/$user
work=$(mktemp -d)
step() { echo "== $*"; }
fail() { echo "test-packages: FAILED: $*" >&2; exit 1; }

mkdir "$work/debs"
tar -x -C "$work/debs"
app_deb=$(ls "$work"/debs/farepay_*.deb)
sandbox_deb=$(ls "$work"/debs/farepay-sandbox_*.deb)
for deb in "$app_deb" "$sandbox_deb"; do
  printf '%s: %s bytes, installed %s KiB\n' "${deb##*/}" "$(stat -c %s "$deb")" "$(dpkg-deb -f "$deb" Installed-Size)"
  printf '  Depends: %s\n' "$(dpkg-deb -f "$deb" Depends)"
done

step "dependencies from the packages' Depends"
apt-get update -qq
apt-get satisfy -y -qq --no-install-recommends \
  "$(dpkg-deb -f "$app_deb" Depends), $(dpkg-deb -f "$sandbox_deb" Depends)" >"$work/satisfy.log" 2>&1 \
  || { tail -n 30 "$work/satisfy.log"; fail "the dependencies do not install"; }
# ip(8), to bring up the loopback of the network the sandbox runs in (below).
apt-get install -y -qq --no-install-recommends iproute2 >"$work/ip.log" 2>&1 || { tail "$work/ip.log"; fail "iproute2 does not install"; }
useradd --create-home --shell /bin/bash "$user"

# Everything on the machine but the kernel's, the scratch folders and the user's home, with a
# digest of each configuration file: what the packages leave behind shows as a difference.
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path "$home" \
    -o -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache/apt -o -path /var/cache/debconf \
    -o -path /var/log -o -path /src \) -prune -o -print | sort
  find /etc -xdev -type f -exec md5sum {} + | sort -k2
}
snapshot >"$work/before"

step "install"
apt-get install -y -qq --no-install-recommends "$app_deb" "$sandbox_deb" >"$work/install.log" 2>&1 \
  || { tail -n 30 "$work/install.log"; fail "the packages do not install"; }
grep -E '^(Setting up|Unpacking)' "$work/install.log" | sed 's/^/  /'
dpkg -L farepay farepay-sandbox | sort -u >"$work/owned"
desktop=$(grep -x '.*/applications/.*\.desktop' "$work/owned")
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
command -v "$exec_line" >/dev/null || fail "the desktop entry runs '$exec_line', which is not on PATH"
# Every program and module finds all its libraries (the modules load only on first use).
while read -r path; do
  [ -f "$path" ] && [ "$(od -An -tx1 -N4 "$path")" = " 7f 45 4c 46" ] || continue
  missing=$(ldd "$path" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$path: $missing"
  echo "  $path: its libraries are all there"
done <"$work/owned"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256 512x512 scalable; do
  ls /usr/share/icons/hicolor/$size/apps/"$icon".* >/dev/null 2>&1 || fail "no $size icon named $icon"
done

cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }

# Waits up to $2 seconds for the shell condition $1.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# The sandbox and the application, in a network of their own: the fresh machine is a chroot that
# shares this host's, where another sandbox may hold the fixed ports.
use_them() {
  # The user's side, with a login's environment only; setpriv execs, so $! is the program itself.
  as_user=(setpriv --reuid="$user" --regid="$user" --init-groups
    env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin LANG=C.UTF-8)
  pids=()
  trap cleanup EXIT
  ip link set lo up
  step "the sandbox, as its user unit starts it"
  unit=$(grep -x '.*/systemd/user/farepay-sandbox.service' "$work/owned") || fail "no user unit"
  start=$(sed -n 's/^ExecStart=//p' "$unit")
  [ -n "$start" ] || fail "the unit has no ExecStart"
  # What runs before, unsandboxed ("+"), with the home folder for %h.
  before=$(sed -n 's/^ExecStartPre=+\{0,1\}//p' "$unit" | sed "s|%h|$home|g")
  "${as_user[@]}" sh -c "cd && ${before:+$before && }exec $start" >"$work/sandbox.log" 2>&1 &
  pids+=($!)
  wait_for "grep -qs '^listening http=' '$work/sandbox.log' || ! kill -0 ${pids[0]} 2>/dev/null" 30 || true
  grep -q '^listening http=42358 tls=11444' "$work/sandbox.log" \
    || { cat "$work/sandbox.log"; fail "the sandbox is not listening on its fixed ports (another sandbox running?)"; }
  sed -n 's/^/  /;1,3p' "$work/sandbox.log"
  data=$home/.local/share/farepay-sandbox
  [ -s "$data/certs/ca.crt" ] || fail "the sandbox made no CA in $data/certs"
  # The application trusts that CA (its build setting); the TLS base must present a chain to it.
  echo | openssl s_client -connect 127.0.0.1:11444 -CAfile "$data/certs/ca.crt" -verify_return_error \
    -verify_ip 127.0.0.1 >"$work/tls.log" 2>&1 || { tail "$work/tls.log"; fail "the TLS base does not verify against the CA"; }
  echo "  TLS base verifies against $data/certs/ca.crt"

  step "the installed application, without a display"
  # Qt's minimal platform writes every frame it would show to outputNNNN.png in the working folder.
  frames=$work/frames
  mkdir "$frames" && chown "$user" "$frames"
  (cd "$frames" && exec "${as_user[@]}" QT_QPA_PLATFORM=minimal:enable_fonts QT_DEBUG_BACKINGSTORE=1 "$exec_line") \
    >"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  # Painted, and the launch's version check answered by the sandbox.
  wait_for "[ -s '$frames/output0000.png' ]" 30 || { cat "$work/app.log"; fail "the application painted nothing"; }
  wait_for "grep -q 'GET /Mavrin/api/general/version 200' '$work/sandbox.log'" 30 \
    || { cat "$work/app.log"; fail "the application's version check never reached the sandbox"; }
  kill -0 $app 2>/dev/null || { cat "$work/app.log"; fail "the application exited"; }
  kill $app; wait $app 2>/dev/null || true
  kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true
  pids=()
  grep -q 'GET /Mavrin/api/general/version 200' "$work/sandbox.log"
  echo "  $(ls "$frames" | wc -l) frames painted; the sandbox answered: $(grep -c '^GET\|^POST' "$work/sandbox.log") requests"
}
export -f use_them cleanup wait_for fail step
frames=$work/frames
export work home user frames exec_line
unshare --net --fork bash -c 'set -euo pipefail; use_them' || exit 1

step "remove"
apt-get purge -y -qq farepay farepay-sandbox >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "removal failed"; }
left=()
while read -r path; do
  [ -e "$path" ] || continue
  # Folders the packages share with others (/usr, /usr/share/icons/hicolor/...) stay.
  if [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done <"$work/owned"
[ ${#left[@]} -eq 0 ] || { printf '  %s\n' "${left[@]}"; fail "files of the packages are left"; }
snapshot >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/diff"; then
  cat "$work/diff"
  fail "the machine differs from before the install (outside $home)"
fi
echo "  nothing left outside $home; the user's data:"
(cd "$home" && find .local -maxdepth 3 | sed 's/^/    /')

step "the painted frames against the build's own sign-in screen"
apt-get install -y -qq --no-install-recommends imagemagick >"$work/im.log" 2>&1 \
  || { tail "$work/im.log"; fail "imagemagick does not install"; }
reference=$work/debs/reference.png
total=$(identify -format '%[fx:w*h]' "$reference")
size=$(identify -format '%wx%h' "$reference")
compared=0
for frame in "$frames"/output*.png; do
  # The frame being saved when the application was stopped may be cut short.
  identify "$frame" >/dev/null 2>&1 || { echo "  ${frame##*/}: incomplete, left out"; continue; }
  [ "$(identify -format '%wx%h' "$frame")" = "$size" ] || fail "${frame##*/} is not $size"
  # Pixels that differ by more than a tenth of the range: at most 1 %.
  differ=$(compare -metric AE -fuzz 10% "$frame" "$reference" null: 2>&1 || true)
  echo "  ${frame##*/}: $differ of $total pixels differ"
  [ "$differ" -le $((total / 100)) ] || fail "${frame##*/} is not the sign-in screen the build paints"
  compared=$((compared + 1))
done
[ $compared -gt 0 ] || fail "no complete frame"
echo "test-packages: passed"
