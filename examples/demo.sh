#!/bin/sh
# Runs each tool on the bundled samples. $1 is the CMake build tree holding the programs.
set -eu
BUILD=${1:?usage: demo.sh BUILD-TREE}
EXAMPLES=$(cd "$(dirname "$0")" && pwd)
SCRATCH="$BUILD/demo"
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"
export BUILD EXAMPLES SCRATCH
for step in "$EXAMPLES"/demo.d/*.sh; do
    [ -e "$step" ] || continue
    sh "$step"
    echo
done
