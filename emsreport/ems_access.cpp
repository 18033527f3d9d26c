/*
 * Turns each question about expanded memory into one call on the manager and picks the register
 * that holds the answer. Four queries pass their register through `checked`, which replaces it
 * with `ems_failed` when AH reports an error; the others hand on what the manager left, even after
 * a failure. Nothing is kept between calls, so the total and the free pages each ask anew.
 */
#include "emsreport/ems_access.h"

namespace emsreport {
namespace {

// The register a status-checking query takes when AH is 0.
std::uint16_t checked(const platform::EmsReply& reply, std::uint16_t value)
{
    return reply.ah == platform::ems_status_ok ? value : ems_failed;
}

} // namespace

// Compares byte by byte, case included, and stops at the first difference. No EMS function is
// called.
bool ems_installed(platform::ExpandedMemory& ems)
{
    const auto name = ems.vector_segment_name();
    for (std::size_t index = 0; index < name.size(); ++index) {
        if (name[index] != platform::ems_device_name[index]) {
            return false;
        }
    }
    return true;
}

std::uint16_t ems_page_frame(platform::ExpandedMemory& ems)
{
    const auto reply = ems.get_page_frame();
    return checked(reply, reply.bx);
}

std::uint16_t ems_total_pages(platform::ExpandedMemory& ems)
{
    const auto reply = ems.get_page_counts();
    return checked(reply, reply.dx);
}

std::uint16_t ems_free_pages(platform::ExpandedMemory& ems)
{
    const auto reply = ems.get_page_counts();
    return checked(reply, reply.bx);
}

std::int16_t ems_handle_count(platform::ExpandedMemory& ems)
{
    const auto reply = ems.get_handle_count();
    // The cast makes 0xFFFF into −1; a count of 0x8000 or more turns negative as well.
    return static_cast<std::int16_t>(checked(reply, reply.bx));
}

std::uint8_t ems_version(platform::ExpandedMemory& ems)
{
    return ems.get_version().al;
}

std::uint16_t ems_handle_pages(platform::ExpandedMemory& ems, std::uint16_t handle)
{
    return ems.get_handle_pages(handle).bx;
}

void ems_handle_directory(platform::ExpandedMemory& ems, platform::EmsHandleTable& handle_table)
{
    ems.get_handle_directory(handle_table);
}

} // namespace emsreport
