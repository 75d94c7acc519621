#!/bin/sh
# Makes this build tree's Wine prefix once (later runs find it ready) and starts the
# Wine server for the run. Wine's output goes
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
# One Wine server for the whole run, started here with its output away from the test's:
# a server started by a test program would hold that test's output open until it ends.
# It stays 120 s after its last client; the cleanup test ends it sooner.
wineserver -p120 </dev/null >/dev/null 2>&1
