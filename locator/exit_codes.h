#pragma once
// qth's exit codes.

namespace locator {

/// A report was printed.
inline constexpr int exit_report = 0;
/// Any input error: the usage text, nothing else.
inline constexpr int exit_usage = 1;

} // namespace locator
