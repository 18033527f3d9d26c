#!/bin/sh
# qth: one place (compared with the home position 0, 0), then two places. The host
# terminal adds three arguments of its own after the user's; "x x x" stands in for them.
set -eu
unset QTH
echo "== qth: both locators, distance and courses of one place (against 0, 0), then of two places"
echo "\$ qth jn48kp x x x"
"$BUILD/bin/qth" jn48kp x x x
echo "\$ qth jn48aa 9 east 48 30 north x x x"
"$BUILD/bin/qth" jn48aa 9 east 48 30 north x x x
