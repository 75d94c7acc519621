#!/bin/sh
# Makes this build tree's Wine prefix once; later runs find it ready. Wine's output goes
# to a log beside the prefix: the Wine server that wineboot starts outlives it, and must
# not hold the test's output open.
set -e
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  if ! wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1 || ! wineserver --wait </dev/null >>"$WINEPREFIX.log" 2>&1; then
    cat "$WINEPREFIX.log"
    exit 1
  fi
fi
