#!/bin/sh
# Runs the desktop test program on a private X server inside a private D-Bus
# session, in a throw-away home. The X server picks a free display number
# itself (-displayfd), so that runs side by side never race for one number,
# and it takes only clients that hold this run's cookie.
#
#   run_desktop_tests.sh [--window-manager] PROGRAM [ARGUMENTS...]
#
# With --window-manager, openbox manages the display while the program runs
# (minimised, maximised and full-screen states, dialogs transient for their
# window), and the program starts once openbox has announced itself.
# TAVOMAC_XVFB_SCREEN: the screen's size and depth (tests that need a wider one).
#
# WebKit runs its web processes in a bubblewrap sandbox, and so does the
# application. Some CI containers forbid the user namespaces bubblewrap needs;
# there, and only for this test run, the sandbox is turned off.
set -eu
if [ "${1:-}" = "--inside-window-manager" ]; then
  shift
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # The manager is up once the root window names its check window.
  tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$wm" 2>/dev/null; then
      echo "run_desktop_tests: openbox did not start" >&2
      kill "$wm" 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$status"
fi
inner=""
if [ "${1:-}" = "--window-manager" ]; then
  shift
  inner="--inside-window-manager"
fi
root="$(mktemp -d "${TMPDIR:-/tmp}/tavomac-desktop-XXXXXX")"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$root"' EXIT
trap 'exit 130' INT TERM
mkdir -m 700 "$root/run" "$root/home"
export XDG_RUNTIME_DIR="$root/run" HOME="$root/home"
unset WAYLAND_DISPLAY || true
# No accessibility bus: nothing here reads the screen.
export NO_AT_BRIDGE=1 GTK_A11Y=none
if ! bwrap --ro-bind / / --dev /dev --proc /proc true >/dev/null 2>&1; then
  echo "run_desktop_tests: bubblewrap cannot start here; WebKit's sandbox is off for this test run" >&2
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
# The server reads its cookie from the file at start whatever display number
# an entry names; clients find it under the number the server chose.
cookie="$(mcookie)"
export XAUTHORITY="$root/Xauthority"
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 "${TAVOMAC_XVFB_SCREEN:-1280x800x24}" -nolisten tcp 3>"$root/display" \
  >"$root/xvfb.log" 2>&1 &
xvfb=$!
# The number arrives once the server accepts connections (a loaded machine
# may take a while).
tries=0
until grep -q '^[0-9][0-9]*$' "$root/display" 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "run_desktop_tests: the X server did not start" >&2
    cat "$root/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(cat "$root/display")"
export DISPLAY
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
status=0
if [ -n "$inner" ]; then
  dbus-run-session -- sh "$0" "$inner" "$@" || status=$?
else
  dbus-run-session -- "$@" || status=$?
fi
exit "$status"
