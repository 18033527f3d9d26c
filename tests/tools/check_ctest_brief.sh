#!/bin/sh
# check_ctest_brief.sh SOURCE-TREE CMAKE CTEST
#
# Runs tools/ctest-brief on the four tests of ctest_brief/ and compares its whole output with
# what make test must show: each failure with its output in 80 columns, each skip with its
# reason, and last the exact line that CI's tooling reads; its exit code must be ctest's.
set -eu
source=$1
cmake=$2
ctest=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cmake" -S "$source/tests/tools/ctest_brief" -B "$scratch" >/dev/null
status=0
sh "$source/tools/ctest-brief" "$ctest" --test-dir "$scratch" >"$scratch/got" || status=$?
sed "s|@TREE@|$scratch|" >"$scratch/expected" <<'END'
Running the tests of @TREE@
FAILED fails (Failed after 0.00 s)
  the first line
  000000000000000000000000000000000000000000000000000000000000000000000000000000
  0000000000000000000000
SKIPPED skipped
  the tool it needs is not installed, so this test cannot run here at all
SKIPPED Suite.Case
  no device
1 passed, 1 failed, 2 skipped
END
# The time of a run varies.
sed -i 's/(Failed after [0-9.]* s)/(Failed after 0.00 s)/' "$scratch/got"
diff "$scratch/expected" "$scratch/got" || { echo "FAIL: ctest-brief printed otherwise"; exit 1; }
[ "$status" -ne 0 ] || { echo "FAIL: ctest-brief exited with 0 though a test failed"; exit 1; }
echo "ctest-brief: as expected, exit code $status"
