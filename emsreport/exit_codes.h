#pragma once
// VELORIN's exit codes.

#include "platform/text_out.h"

namespace emsreport {

/// The report was written, with or without a manager.
inline constexpr int exit_report = 0;
/// The file that EMS_EMULATION names is bad; one line says why.
inline constexpr int exit_bad_emulation_file = 2;

/// Standard output could not be written (74, the same for every tool); one line on standard error says why.
using platform::exit_output_error;

} // namespace emsreport
