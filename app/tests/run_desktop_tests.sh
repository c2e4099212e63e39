#!/bin/sh
# Runs the desktop test program on a private X server (xvfb-run picks a free
# display) inside a private D-Bus session, in a throw-away home.
#
# WebKit runs its web processes in a bubblewrap sandbox, and so does the
# application. Some CI containers forbid the user namespaces bubblewrap needs;
# there, and only for this test run, the sandbox is turned off.
set -eu
root="$(mktemp -d "${TMPDIR:-/tmp}/tavomac-desktop-XXXXXX")"
trap 'rm -rf "$root"' EXIT INT TERM
mkdir -m 700 "$root/run" "$root/home"
export XDG_RUNTIME_DIR="$root/run" HOME="$root/home"
unset WAYLAND_DISPLAY || true
# No accessibility bus: nothing here reads the screen.
export NO_AT_BRIDGE=1 GTK_A11Y=none
if ! bwrap --ro-bind / / --dev /dev --proc /proc true >/dev/null 2>&1; then
  echo "run_desktop_tests: bubblewrap cannot start here; WebKit's sandbox is off for this test run" >&2
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- "$@"
