#!/bin/sh
# partjoin's wall time beside base64 -d on the same bytes, side by side in one hyperfine run
# (needs hyperfine): the largest file torven serves (255 x 8556 bytes, 255 parts), torven's part
# files put together as a capture, joined into a fresh file, beside base64 -d turning the base64
# text of the same file back into its bytes (into a file as well). Then partjoin's peak memory
# (maximum resident set) for a capture of about 1 GB holding that file's parts among session text.
# $1 is the build tree holding the programs (default build/release); RUNS sets the run count,
# CAPTURE_MB the size of the large capture (default 1024).
set -eu
BUILD=$(cd "${1:-build/release}" && pwd)
RUNS=${RUNS:-100}
CAPTURE_MB=${CAPTURE_MB:-1024}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

mkdir offer parts join
head -c $((255 * 8556)) /dev/urandom > offer/BIG.BIN
env SERVINDIR=offer SERVOUTDIR=parts "$BUILD/bin/torven" BIG.BIN > /dev/null
cat parts/big.p* > capture
base64 offer/BIG.BIN > big.b64

hyperfine -N --warmup 10 --runs "$RUNS" --prepare 'rm -f join/big.bin join/base64.bin' --output=join/base64.bin \
    --command-name 'partjoin 255 parts' "$BUILD/bin/partjoin -d join capture" \
    --command-name 'base64 -d' 'base64 -d big.b64'
rm -f join/big.bin
"$BUILD/bin/partjoin" -d join capture > /dev/null
cmp -s join/big.bin offer/BIG.BIN || { echo "compare_partjoin.sh: the joined file differs" >&2; exit 1; }

# The large capture: 1 MiB of session text (lines of 76 characters) repeated, the parts in its middle, text again.
head -c 800000 /dev/urandom | base64 -w 76 | head -c 1048575 > text && echo >> text
: > big-capture
i=0
while [ $i -lt $((CAPTURE_MB / 2)) ]; do cat text; i=$((i + 1)); done >> big-capture
cat capture >> big-capture
i=0
while [ $i -lt $((CAPTURE_MB / 2)) ]; do cat text; i=$((i + 1)); done >> big-capture
rm -f join/big.bin
peak=$(/usr/bin/time -f "%M" "$BUILD/bin/partjoin" -d join big-capture 2>&1 >/dev/null | tail -n 1)
cmp -s join/big.bin offer/BIG.BIN || { echo "compare_partjoin.sh: the file joined from the large capture differs" >&2; exit 1; }
echo "peak memory (KB): partjoin on a capture of $(($(wc -c < big-capture) / 1048576)) MiB holding the 255 parts: $peak"
