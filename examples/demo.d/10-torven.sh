#!/bin/sh
# torven: what a remote station sees when it asks for a file, and the part files it gets.
set -eu
echo "== torven test.bin encodes $EXAMPLES/offer/TEST.BIN into 7PLUS part files in $SCRATCH/out:"
mkdir -p "$SCRATCH/out"
SERVINDIR="$EXAMPLES/offer" SERVOUTDIR="$SCRATCH/out" "$BUILD/sevenplus/torven" test.bin
echo "== the part files written, with their sizes in bytes:"
(cd "$SCRATCH/out" && wc -c -- *)
