#pragma once
// VELORIN's exit codes.

namespace emsreport {

/// The report was written, with or without a manager.
inline constexpr int exit_report = 0;
/// The file that EMS_EMULATION names is bad; one line says why.
inline constexpr int exit_bad_emulation_file = 2;

} // namespace emsreport
