#!/bin/sh
# lismet: what a remote station sees when it asks for the offer directory's contents.
set -eu
echo "== lismet: the offer directory's files as a DOS station would list them"
echo "\$ SERVINDIR=$EXAMPLES/offer lismet '*.*'"
SERVINDIR="$EXAMPLES/offer" "$BUILD/bin/lismet" '*.*'
