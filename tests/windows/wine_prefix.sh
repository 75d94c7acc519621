#!/bin/sh
# Makes this build tree's Wine prefix once (later runs find it ready), then starts the
# Wine server and Wine's own services for the whole test run.
#
# Wine's output goes to a log beside the prefix or nowhere: the server and services
# that a Wine program starts outlive it, and a test whose program started them would
# have its output held open (and its time counted) until they end. Without the
# services, programs wait on them, and run several times slower.
set -e
log="$WINEPREFIX.log"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  if ! wineboot --init </dev/null >"$log" 2>&1 || ! wineserver --wait </dev/null >>"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
fi
# The server stays 120 s after its last client; the cleanup test ends it sooner.
wineserver -p120 </dev/null >>"$log" 2>&1
wine cmd /c exit </dev/null >>"$log" 2>&1
