#!/usr/bin/env bash
# `make run`: starts the sandbox payment server with the demo data in var/sandbox on the fixed
# ports, shows how to sign in, and opens the application against it; closing the window stops
# the sandbox. Without a display the sandbox keeps running until Ctrl-C, and the way to open the
# application under a virtual display is shown.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sandbox="$build/server/farepay-sandbox"
[ -x "$sandbox" ] || { echo "run.sh: $sandbox is not built (make build)" >&2; exit 1; }
./scripts/make-certs.sh var/certs

data=var/sandbox
mkdir -p "$data"
ports="$data/ports"
rm -f "$ports"
log="$data/sandbox.log"

sandbox_pid=""
cleanup() {
  if [ -n "$sandbox_pid" ] && kill -0 "$sandbox_pid" 2>/dev/null; then
    kill "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$sandbox" --data "$data" --seed demo --cert var/certs/server.crt --key var/certs/server.key \
  --ports-file "$ports" > >(tee "$log") 2>&1 &
sandbox_pid=$!

# Wait for both listeners (the ports file appears once they are bound), at most 15 s.
for _ in $(seq 150); do
  [ -s "$ports" ] && break
  kill -0 "$sandbox_pid" 2>/dev/null || { echo "run.sh: the sandbox did not start (see $log)" >&2; exit 1; }
  sleep 0.1
done
[ -s "$ports" ] || { echo "run.sh: the sandbox did not start in time" >&2; exit 1; }

cat <<INFO

== farepay sandbox is running ($(tr '\n' ' ' < "$ports"))
   driver sign-in:   0981234567 / Taxi2024
   card holders:     serial 970400001234 password 246810
                     serial 970400005678 password 135791
                     serial 970400009012 password 112233
   QR images:        $root/$data/qr/  (card-*.png: card serials, onetime-*.png: one-time codes)
   new one-time code:  $sandbox issue-otc --data $data [--amount N]
   SMS outbox:         $sandbox outbox --data $data   (or http://127.0.0.1:42358/sandbox/outbox)
   OTP for reset/change password:  $sandbox otp --data $data --account 0981234567
   Ctrl-C stops the sandbox.

INFO

app="$build/desktop/farepay"
if [ ! -x "$app" ]; then
  echo "run.sh: $app is not built; the sandbox keeps running (Ctrl-C stops it)" >&2
  wait "$sandbox_pid"
elif [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "== opening farepay (close its window to stop the sandbox)"
  # The application's default addresses are the sandbox's fixed ports on 127.0.0.1 and its CA;
  # its "Chọn ảnh mã QR" list shows the demo's QR images.
  FAREPAY_QR_FOLDER="$root/$data/qr" "$app" || echo "run.sh: farepay exited with status $?" >&2
else
  cat <<NODISPLAY
== no display: the application needs one. Either
     xvfb-run -a make run                       (a virtual display; screenshots: scripts/screenshots.sh)
   or, with the sandbox above still running, from a desktop session:
     $root/$app
   Ctrl-C stops the sandbox.
NODISPLAY
  wait "$sandbox_pid"
fi
