#!/bin/sh
# The servers' wall time beside the system tools that do the same file work, side by side in
# one hyperfine run (needs hyperfine):
#   - one torven request in an offer directory of FILES entries beside `ls -f | grep -ix NAME`;
#   - lismet '*.*' in that directory beside `find -maxdepth 1`;
#   - the largest file torven takes (255 x 8556 bytes, 255 parts) beside `split -b 9940`
#     writing about as many bytes (255 x 9940) into 255 files; both write new files on every run.
# Then the peak memory (maximum resident set) of each server run, and of lismet '*.*' and one
# torven request in a directory of PEAK_FILES entries.
# $1 is the build tree holding the programs (default build/release); RUNS sets the run count,
# FILES the size of the large offer directory (default 100000), PEAK_FILES that of the largest
# (default 1000000; 0 leaves it out).
set -eu
BUILD=$(cd "${1:-build/release}" && pwd)
RUNS=${RUNS:-30}
FILES=${FILES:-100000}
PEAK_FILES=${PEAK_FILES:-1000000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

mkdir big offer out split
# The large directory: FILES empty 8.3 files and, in their middle, the requested one.
seq -f 'big/F%07.0f.DAT' 1 "$FILES" | xargs touch
head -c 1000 /dev/urandom > big/REQUEST.TXT
head -c $((255 * 8556)) /dev/urandom > offer/BIG.BIN
head -c $((255 * 9940)) /dev/urandom > split.in

hyperfine --warmup 3 --runs "$RUNS" \
    --prepare 'find out split -type f -delete' \
    --command-name 'torven request' "env SERVINDIR=big SERVOUTDIR=out $BUILD/bin/torven request.txt" \
    --prepare 'find out split -type f -delete' \
    --command-name 'ls -f | grep -ix' 'ls -f big | grep -ix request.txt' \
    --prepare 'find out split -type f -delete' \
    --command-name "lismet '*.*'" "env SERVINDIR=big $BUILD/bin/lismet '*.*'" \
    --prepare 'find out split -type f -delete' \
    --command-name 'find -maxdepth 1' 'find big -maxdepth 1' \
    --prepare 'find out split -type f -delete' \
    --command-name 'torven 255 parts' "env SERVINDIR=offer SERVOUTDIR=out $BUILD/bin/torven BIG.BIN" \
    --prepare 'find out split -type f -delete' \
    --command-name 'split -b 9940' 'split -b 9940 split.in split/x'

peak() {
    /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -n 1
}
find out -type f -delete
echo "peak memory (KB): torven request $(peak env SERVINDIR=big SERVOUTDIR=out "$BUILD/bin/torven" request.txt)," \
    "lismet '*.*' $(peak env SERVINDIR=big "$BUILD/bin/lismet" '*.*')," \
    "torven 255 parts $(peak env SERVINDIR=offer SERVOUTDIR=out "$BUILD/bin/torven" BIG.BIN)"
if [ "$PEAK_FILES" -gt 0 ]; then
    mkdir huge
    seq -f 'huge/F%07.0f.DAT' 1 "$PEAK_FILES" | xargs touch
    cp big/REQUEST.TXT huge/
    echo "peak memory (KB) with $PEAK_FILES files: lismet '*.*' $(peak env SERVINDIR=huge "$BUILD/bin/lismet" '*.*')," \
        "torven request $(peak env SERVINDIR=huge SERVOUTDIR=out "$BUILD/bin/torven" request.txt)"
fi
