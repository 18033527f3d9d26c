#pragma once
// VELORIN on a host: the report of the host's expanded-memory manager, or of one emulated
// from the file that EMS_EMULATION names.

#include "platform/text_out.h"

#include <optional>
#include <string_view>

namespace emsreport {

/// The exit code after a bad emulation file.
inline constexpr int exit_bad_emulation_file = 2;

/// Writes the report for the manager emulated from `emulation_file` (EMS_EMULATION), or for
/// the host, which has none, when that is unset or empty. A bad emulation file gives one line
/// naming the file, the line and what is wrong, and nothing else. Returns the exit code.
int run(std::optional<std::string_view> emulation_file, platform::ByteSink& out);

} // namespace emsreport
