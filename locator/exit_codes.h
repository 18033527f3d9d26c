#pragma once
// qth's exit codes.

#include "platform/text_out.h"

namespace locator {

/// A report was printed.
inline constexpr int exit_report = 0;
/// Any input error: the usage text, nothing else.
inline constexpr int exit_usage = 1;

/// Standard output could not be written (74, the same for every tool); one line on standard error says why.
using platform::exit_output_error;

} // namespace locator
