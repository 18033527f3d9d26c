#!/bin/sh
# Runs each tool on the bundled samples. $1 is the CMake build tree holding the programs in bin/
# (or the prefix they are installed under: /usr); the files they write go into $2, by default
# the demo/ directory of $1.
set -eu
BUILD=${1:?usage: demo.sh BUILD-TREE [SCRATCH-DIR]}
EXAMPLES=$(cd "$(dirname "$0")" && pwd)
SCRATCH=${2:-$BUILD/demo}
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"
export BUILD EXAMPLES SCRATCH
for step in "$EXAMPLES"/demo.d/*.sh; do
    [ -e "$step" ] || continue
    sh "$step"
    echo
done
