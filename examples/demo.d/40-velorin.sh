#!/bin/sh
# velorin: the expanded-memory report, on this host (which has no manager) and with an emulated one.
set -eu
echo "== velorin: the expanded-memory report on this host (no manager), then for an emulated one"
echo "\$ velorin"
"$BUILD/bin/velorin"
echo "\$ EMS_EMULATION=$EXAMPLES/ems/manager.ems velorin"
EMS_EMULATION="$EXAMPLES/ems/manager.ems" "$BUILD/bin/velorin"
