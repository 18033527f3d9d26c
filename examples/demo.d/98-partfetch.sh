#!/bin/sh
# partfetch: the remote station's side in one command. Here its link is a station-host session
# it starts itself (--command), as it would start `call` for kernel AX.25.
set -eu
mkdir -p "$SCRATCH/fetched" "$SCRATCH/fetch-sessions"
echo "== partfetch: the remote station fetches TEST.BIN in one command, every line checked as it comes"
echo "\$ SERVINDIR=$EXAMPLES/offer SERVOUTDIR=$SCRATCH/fetch-sessions partfetch -d $SCRATCH/fetched \\"
echo "      --command '$BUILD/bin/station-host session --log $SCRATCH/station-host.log' test.bin"
SERVINDIR="$EXAMPLES/offer" SERVOUTDIR="$SCRATCH/fetch-sessions" "$BUILD/bin/partfetch" -d "$SCRATCH/fetched" \
    --command "$BUILD/bin/station-host session --log $SCRATCH/station-host.log" test.bin 2>&1 | tr -d '\r'
fetched="$SCRATCH/fetched/test.bin"
if cmp -s "$fetched" "$EXAMPLES/offer/TEST.BIN"; then
    echo "-- $fetched = the offered TEST.BIN: identical ($(wc -c <"$fetched") bytes); no capture left:" \
        "$(ls "$SCRATCH/fetched")"
else
    echo "-- the fetched file differs from the offered TEST.BIN" >&2
    exit 1
fi
