#!/bin/sh
# The include-direction check on small trees of its own: what it passes, what
# it lists, and which mode fails on what.
# Usage: check_app_layers_test.sh <path of scripts/check-app-layers>
set -u
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failures=0

put() { mkdir -p "$(dirname "$tree/$1")"; printf '%s\n' "$2" > "$tree/$1"; }

# expect <mode: default|strict> <exit status> <text the output must hold, or "">
expect() {
  if [ "$1" = strict ]; then out="$(python3 "$check" --root "$tree" --strict)"; status=$?
  else out="$(python3 "$check" --root "$tree")"; status=$?; fi
  if [ "$status" -ne "$2" ]; then
    echo "FAIL ($3): $1 mode exited $status, expected $2"; echo "$out"; failures=$((failures + 1))
  elif [ -n "$4" ] && ! printf '%s\n' "$out" | grep -qF -- "$4"; then
    echo "FAIL ($3): output lacks '$4'"; echo "$out"; failures=$((failures + 1))
  fi
}

# Downward includes only, and tests that include anything.
put app/base/text.h '#pragma once'
put app/platform/log.h '#include "app/base/text.h"'
put app/bridge/dispatcher.h '#include "app/platform/log.h"'
put app/pdf/pdf_library.h '#include "app/bridge/dispatcher.h"'
put app/pdf/pdf_library.cpp '#include "app/documents/tactics.h"'
put app/shell/app_delegate.h '#include "app/pdf/pdf_library.h"'
put app/base/text_test.cpp '#include "app/shell/app_delegate.h"'
put app/tests/test_support.h '#include "app/shell/app_delegate.h"'
expect default 0 "downward only" ""
expect strict 0 "downward only" ""

# A subsystem above its layer: listed, fails only the strict check.
put app/coach/coach.cpp '#include "app/shell/app_delegate.h"'
expect default 0 "subsystem upward" 'app/coach/coach.cpp:1 #include "app/shell/app_delegate.h"'
expect strict 1 "subsystem upward" 'app/coach/coach.cpp:1'
rm "$tree/app/coach/coach.cpp"

# Two subsystems that did not include each other before.
put app/capture/capture.cpp '#include "app/coach/coach.h"'
expect default 0 "new subsystem pair" 'app/capture/capture.cpp:1'
expect strict 1 "new subsystem pair" 'subsystem capture includes subsystem coach'
rm "$tree/app/capture/capture.cpp"

# The lowest layers fail in either mode, on the line that includes.
put app/platform/desktop/window.cpp '
#include "app/bridge/dispatcher.h"'
expect default 1 "platform upward" 'app/platform/desktop/window.cpp:2 #include "app/bridge/dispatcher.h"'
rm "$tree/app/platform/desktop/window.cpp"
put app/base/dates.h '#include "app/platform/log.h"'
expect default 1 "base upward" 'app/base/dates.h:1'
expect strict 1 "base upward" 'app/base/dates.h:1'

[ "$failures" -eq 0 ] && echo "check-app-layers: all cases pass"
exit "$failures"
