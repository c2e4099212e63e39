#!/bin/sh
# Runs a command inside a private D-Bus session with a private, unlocked
# gnome-keyring Secret Service, so that the libsecret store is exercised for
# real without touching the user's own keyring or home folder.
set -eu
root="$(mktemp -d "${TMPDIR:-/tmp}/tavomac-secret-XXXXXX")"
trap 'rm -rf "$root"' EXIT INT TERM
mkdir -m 700 "$root/run" "$root/home"
export TAVOMAC_PRIVATE_SECRET_SERVICE=1
export XDG_RUNTIME_DIR="$root/run" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" HOME="$root/home"
unset DISPLAY WAYLAND_DISPLAY || true
# The keyring's password only protects this throw-away keyring.
dbus-run-session -- sh -c '
  printf "tavomac-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' sh "$@"
