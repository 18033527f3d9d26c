#!/bin/sh
# station-host: a scripted remote session, as a remote station receives it; then a check that
# the parts it received are the part files torven writes.
set -eu
export LC_ALL=C
mkdir -p "$SCRATCH/sessions"
echo "== station-host: a remote station connects, lists the offer, asks for TEST.BIN and receives its parts"
echo "   (the connection: the remote's lines on standard input, what it receives on standard output)"
echo "   the remote sends: //DIR, //RUN TORVEN test.bin, //QUIT (each line ended by CR)"
echo "\$ SERVINDIR=$EXAMPLES/offer SERVOUTDIR=$SCRATCH/sessions station-host session --call NOCALL-7 --remote DL1XYZ \\"
echo "      --log $SCRATCH/station-host.log"
printf '//DIR\r//RUN TORVEN test.bin\r//QUIT\r' \
    | SERVINDIR="$EXAMPLES/offer" SERVOUTDIR="$SCRATCH/sessions" "$BUILD/bin/station-host" session \
        --call NOCALL-7 --remote DL1XYZ --log "$SCRATCH/station-host.log" \
        >"$SCRATCH/received"
# The transcript with each part's data lines counted instead of shown, and the framing lines
# cut before their check characters.
tr -d '\r' <"$SCRATCH/received" | awk '
    /^ go_7\+\. / { print substr($0, 1, 61) " ..."; inside = 1; lines = 0; next }
    /^ stop_7\+\. / { stop = substr($0, 1, 38); sub(/ +$/, "", stop)
                     print "    ... " lines " data lines ..."; print stop " ..."; inside = 0; next }
    inside { lines++; next }
    { print }'
echo "-- the log (syslog without --log):"
sed 's/^[^ ]* station-host\[[0-9]*\]: /   /' "$SCRATCH/station-host.log"
# The parts as received: from the first header line to the last stop line.
awk '/^ go_7\+\. / { on = 1 } on { held = held $0 "\n" } /^ stop_7\+\. / { out = out held; held = "" }
     END { printf "%s", out }' "$SCRATCH/received" >"$SCRATCH/received-parts"
cat "$SCRATCH/out/test.p01" "$SCRATCH/out/test.p02" "$SCRATCH/out/test.p03" | grep -av '^//E //Read' \
    >"$SCRATCH/written-parts"
if cmp -s "$SCRATCH/received-parts" "$SCRATCH/written-parts"; then
    echo "-- received parts = torven's part files in $SCRATCH/out, read commands taken out: identical ($(wc -c <"$SCRATCH/received-parts") bytes)"
else
    echo "-- received parts differ from torven's part files" >&2
    exit 1
fi
[ -z "$(ls -A "$SCRATCH/sessions")" ] && echo "-- the session directory under $SCRATCH/sessions is gone"
