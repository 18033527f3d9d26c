#pragma once
// VELORIN on a host: the report of the host's expanded-memory manager, or of one emulated
// from the file that EMS_EMULATION names.

#include "emsreport/exit_codes.h"

#include "platform/ems.h"
#include "platform/files.h"
#include "platform/text_out.h"

#include <optional>
#include <string_view>

namespace emsreport {

/// The host services a run uses.
struct Services {
    platform::FileService& files;   ///< where the emulation file is read from
    platform::ExpandedMemory& host; ///< the host's own manager
};

/// Writes the report for the manager emulated from `emulation_file` (EMS_EMULATION), or for
/// the host's own when there is none. A bad emulation file gives one line naming the file,
/// the line and what is wrong, and nothing else. Returns the exit code.
int run(std::optional<std::string_view> emulation_file, const Services& services, platform::ByteSink& out);

} // namespace emsreport
