#pragma once
// VELORIN's report of the expanded-memory manager, in German.

#include "platform/ems.h"
#include "platform/text_out.h"

#include <cstdint>
#include <string>

namespace emsreport {

/// The bytes of one expanded-memory page.
inline constexpr std::int32_t ems_page_bytes = 16384;

/// Upper-case hexadecimal digits of `value` from its most significant non-zero one, at least
/// two of them ("0A"); empty for 0 and below.
std::string hex_text(std::int32_t value);

/// Writes the banner and either the manager's report or the line saying there is none.
/// `handle_table` is the table the manager writes its directory into. Returns the exit code, 0.
int write_report(platform::ExpandedMemory& ems, platform::EmsHandleTable& handle_table, platform::ByteSink& out);

} // namespace emsreport
