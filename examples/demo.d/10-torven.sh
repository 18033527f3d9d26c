#!/bin/sh
# torven: what a remote station sees when it asks for a file; the part files are listed at the end.
set -eu
echo "== torven: a remote station asks for TEST.BIN; it is encoded into 7PLUS part files in $SCRATCH/out"
mkdir -p "$SCRATCH/out"
echo "\$ SERVINDIR=$EXAMPLES/offer SERVOUTDIR=$SCRATCH/out torven test.bin"
SERVINDIR="$EXAMPLES/offer" SERVOUTDIR="$SCRATCH/out" "$BUILD/bin/torven" test.bin
