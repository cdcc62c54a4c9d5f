#!/usr/bin/env bash
# Runs a test binary inside a private D-Bus session with an unlocked Secret Service
# (gnome-keyring), in a throw-away home folder. Where the service cannot start, the binary runs
# without it, its keychain tests skip with a clear message, and a run that otherwise passed
# exits 77, which CTest reports as skipped.
set -u
bin=${1:?usage: with-keyring.sh TEST_BINARY [ARGS...]}
shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  echo "with-keyring: dbus-run-session or gnome-keyring-daemon missing; keychain tests will skip" >&2
  FAREPAY_NO_KEYRING=1 "$bin" "$@"
  rc=$?
  [ "$rc" -eq 0 ] && exit 77
  exit "$rc"
fi
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
  echo -n "keyring-test-unlock" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  if ! gdbus wait --session --timeout 10 org.freedesktop.secrets >/dev/null 2>&1; then
    echo "with-keyring: the Secret Service did not start; keychain tests will skip" >&2
    FAREPAY_NO_KEYRING=1 "$@"
    rc=$?
    [ "$rc" -eq 0 ] && exit 77
    exit "$rc"
  fi
  exec "$@"' with-keyring "$bin" "$@"
