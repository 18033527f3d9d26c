#!/bin/sh
# partjoin: the remote station's side. The session transcript the station-host step wrote holds
# the parts of TEST.BIN among the station's other lines; partjoin joins them back into the file.
set -eu
echo "== partjoin: the remote station joins the parts in its session transcript back into the file"
mkdir -p "$SCRATCH/received-files"
echo "\$ partjoin -d $SCRATCH/received-files $SCRATCH/received"
"$BUILD/bin/partjoin" -d "$SCRATCH/received-files" "$SCRATCH/received"
joined="$SCRATCH/received-files/test.bin"
if cmp -s "$joined" "$EXAMPLES/offer/TEST.BIN"; then
    echo "-- $joined = the offered TEST.BIN: identical ($(wc -c <"$joined") bytes)," \
        "dated $(date -r "$joined" '+%Y-%m-%d %H:%M') as the offered file ($(date -r "$EXAMPLES/offer/TEST.BIN" '+%Y-%m-%d %H:%M'))"
else
    echo "-- the joined file differs from the offered TEST.BIN" >&2
    exit 1
fi
