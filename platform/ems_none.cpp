/*
 * Stands in for expanded memory on a host without a manager: the seven calls need no state, and
 * the six that return a reply share one constant with a failure status.
 */
#include "platform/ems.h"

namespace platform {
namespace {

// Registers not named here keep the defaults of EmsReply.
constexpr EmsReply no_manager{.ah = ems_status_internal_error};

} // namespace

std::array<char, 8> NoExpandedMemory::vector_segment_name()
{
    return {};
}

EmsReply NoExpandedMemory::get_page_frame()
{
    return no_manager;
}

EmsReply NoExpandedMemory::get_page_counts()
{
    return no_manager;
}

EmsReply NoExpandedMemory::get_version()
{
    return no_manager;
}

EmsReply NoExpandedMemory::get_handle_count()
{
    return no_manager;
}

EmsReply NoExpandedMemory::get_handle_pages(std::uint16_t)
{
    return no_manager;
}

EmsReply NoExpandedMemory::get_handle_directory(EmsHandleTable&)
{
    return no_manager;
}

} // namespace platform
