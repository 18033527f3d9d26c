#!/bin/sh
# station-host agw over the radio link of the tests (two direwolf modems joined by audio on the
# loopback, tests/radio): a file of one part and one of three, at each bit rate given (default
# 1200 and 9600 baud), each timed from the remote's //RUN TORVEN to the last byte of its last part
# and joined by partjoin, beside a raw push of the same bytes between the same two modems, and for
# the 3-part file partfetch fetching it on the same link (its time, peak memory, processor time). Prints
# the tables of docs/performance.md. Needs direwolf; the audio runs in real time (about 20 minutes
# for both bit rates, most of it at 1200 baud). $1 is the test build tree (default build/test,
# made by make test); the bit rates follow it.
set -eu
BUILD=${1:-build/test}
[ $# -gt 0 ] && shift
exec "$BUILD/tests/radio/radio-figures" "$@"
