#pragma once
// The expanded-memory queries: the detection, the four queries that turn a failing call
// into −1, and the three that take the manager's answer without looking at the status.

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

/// The version byte of 46h (AL), whatever the status.
std::uint8_t ems_version(platform::ExpandedMemory& ems);
/// The pages of `handle` from 4Ch (BX), whatever the status.
std::uint16_t ems_handle_pages(platform::ExpandedMemory& ems, std::uint16_t handle);
/// Lets the manager write its handle directory into `handle_table` (54h/00h), whatever the status.
void ems_handle_directory(platform::ExpandedMemory& ems, platform::EmsHandleTable& handle_table);

} // namespace emsreport
