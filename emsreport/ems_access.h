#pragma once
// Detection of the expanded-memory manager, and the queries that turn a failing call into −1.

#include "platform/ems.h"

#include <cstdint>

namespace emsreport {

/// The result of a status-checking query whose call failed: −1, all 16 bits set.
inline constexpr std::uint16_t ems_failed = 0xFFFF;

/// True when the 8 bytes at offset 10 of the INT 67h vector's segment are "EMMXXXX0".
bool ems_installed(platform::ExpandedMemory& ems);
/// The page-frame segment (41h, BX), or `ems_failed`.
std::uint16_t ems_page_frame(platform::ExpandedMemory& ems);
/// The total number of pages (42h, DX), or `ems_failed`.
std::uint16_t ems_total_pages(platform::ExpandedMemory& ems);
/// The pages allocated to no handle (a second call of 42h, BX), or `ems_failed`.
std::uint16_t ems_free_pages(platform::ExpandedMemory& ems);
/// The open handles, the manager's own handle 0 included (4Bh, BX), or −1.
std::int16_t ems_handle_count(platform::ExpandedMemory& ems);

} // namespace emsreport
