#pragma once
// partjoin's exit codes.

#include "platform/text_out.h"

namespace partjoin {

/// Every file found is complete, and written unless --check.
inline constexpr int exit_complete = 0;
/// Some file is incomplete, damaged or refused, or no part was found at all: ask the station again.
inline constexpr int exit_incomplete = 1;
/// Bad usage, an input that cannot be read, or an output that cannot be written or would
/// replace a file without --force: the user's to mend.
inline constexpr int exit_trouble = 2;

/// Standard output could not be written (74, the same for every tool); one line on standard error says why.
using platform::exit_output_error;

} // namespace partjoin
