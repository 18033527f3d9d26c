#pragma once
// TORVEN's exit codes: each tells the cause.

#include "platform/text_out.h"

namespace sevenplus {

/// Part files written; also after the usage text, a request not found or a memory shortage.
inline constexpr int exit_done = 0;
/// A part file could not be created or written.
inline constexpr int exit_write_error = 1;
/// The offered file cannot be opened or is empty.
inline constexpr int exit_cannot_open = 2;
/// SERVINDIR is not set: there is no offer directory.
inline constexpr int exit_no_offer_dir = 2;
/// The file would need more than 255 parts.
inline constexpr int exit_too_many_parts = 8;

/// Standard output could not be written (74, the same for every tool); one line on standard error says why.
using platform::exit_output_error;

} // namespace sevenplus
