#!/bin/sh
# Wall time of torven encoding the largest file it takes (255 x 8556 bytes, 255 parts)
# beside `split -b 9940` writing about as many bytes (255 x 9940) into 255 files: the cost
# of the files themselves. Both write new files on every run. Needs hyperfine.
# $1 is the build tree holding the program (default build/release); RUNS sets the run count.
set -eu
BUILD=${1:-build/release}
TORVEN=$(cd "$BUILD/bin" && pwd)/torven
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/offer" "$WORK/out" "$WORK/split"
head -c $((255 * 8556)) /dev/urandom > "$WORK/offer/BIG.BIN"
head -c $((255 * 9940)) /dev/urandom > "$WORK/split.in"
cd "$WORK"
hyperfine --shell=none --warmup 5 --runs "${RUNS:-50}" \
    --prepare 'find out split -type f -delete' \
    --command-name torven "env SERVINDIR=offer SERVOUTDIR=out $TORVEN BIG.BIN" \
    --command-name split 'split -b 9940 split.in split/x'
