#!/bin/sh
# velorin: the expanded-memory report, on this host (which has no manager) and with an emulated one.
set -eu
echo "== velorin reports on this host, which has no expanded-memory manager, then on the emulated one of examples/ems/manager.ems:"
"$BUILD/emsreport/velorin"
EMS_EMULATION="$EXAMPLES/ems/manager.ems" "$BUILD/emsreport/velorin"
