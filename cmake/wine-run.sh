#!/bin/sh
# wine-run.sh PREFIX [PROGRAM.exe ARG...]: runs a Windows program under Wine, in the Wine prefix
# PREFIX (or $WINEPREFIX when set), which is made on first use. Quiet, and without a display:
# fit for a headless CI run.
# With no program it makes the prefix and starts Wine's server and its background programs, to
# stay 60 s after the last program ends: a test run then starts each program in a fraction of a
# second instead of several (CTest gives a test list 5 s). They start with their standard
# streams on /dev/null, so that none of them holds a test's output pipe open.
set -eu
prefix=${WINEPREFIX:-$1}
shift
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine || true)
[ -n "$wine" ] || { echo "wine-run.sh: wine64 is missing; install the Debian package wine64" >&2; exit 127; }
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=wineserver

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    # Parallel test runs share the prefix: one of them makes it, the others wait.
    # wineserver -w waits until the prefix's registry is on disk.
    flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { "$1" wineboot -i; "$2" -w; }' \
        sh "$wine" "$server" >/dev/null 2>&1 || true
    [ -f "$prefix/system.reg" ] || { echo "wine-run.sh: the Wine prefix $prefix could not be made" >&2; exit 1; }
fi
if [ $# -eq 0 ]; then
    # A server already running (an earlier run's, still waiting) answers with an error: it serves.
    "$server" -p60 2>/dev/null || :
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1
    exit 0
fi
exec "$wine" "$@"
