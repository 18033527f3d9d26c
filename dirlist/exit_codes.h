#pragma once
// LISMET's exit code.

#include "platform/text_out.h"

namespace dirlist {

/// The lister's contract: it ends with this code on every path, the usage line included, unless
/// standard output cannot be written.
inline constexpr int exit_done = 0;

/// Standard output could not be written (74, the same for every tool); one line on standard error says why.
using platform::exit_output_error;

} // namespace dirlist
