#!/bin/sh
# lismet: what a remote station sees when it asks for the offer directory's contents.
set -eu
echo "== lismet '*.*' lists the offer directory ($EXAMPLES/offer) as 8.3 names:"
SERVINDIR="$EXAMPLES/offer" "$BUILD/dirlist/lismet" '*.*'
