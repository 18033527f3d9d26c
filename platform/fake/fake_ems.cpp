/*
 * Returns replies preset in public members and logs each call before answering, so a test can
 * check both results and call order.
 */
#include "platform/fake/fake_ems.h"

#include <algorithm>

namespace platform {

std::array<char, 8> FakeExpandedMemory::vector_segment_name()
{
    calls.emplace_back("name");
    return segment_name;
}

EmsReply FakeExpandedMemory::get_page_frame()
{
    calls.emplace_back("41h");
    return page_frame;
}

EmsReply FakeExpandedMemory::get_page_counts()
{
    calls.emplace_back("42h");
    return page_counts;
}

EmsReply FakeExpandedMemory::get_version()
{
    calls.emplace_back("46h");
    return version;
}

EmsReply FakeExpandedMemory::get_handle_count()
{
    calls.emplace_back("4Bh");
    return handle_count;
}

EmsReply FakeExpandedMemory::get_handle_pages(std::uint16_t handle)
{
    calls.push_back("4Ch " + std::to_string(handle));
    const auto found = handle_pages.find(handle);
    // A handle without a preset reply counts as not open.
    return found != handle_pages.end() ? found->second : EmsReply{.ah = ems_status_invalid_handle};
}

EmsReply FakeExpandedMemory::get_handle_directory(EmsHandleTable& table)
{
    calls.emplace_back("54h");
    // Limited to the table's size, so a longer directory is cut rather than written past the end.
    // AL reports the entries written, not those preset.
    const auto written = std::min(directory.size(), table.size());
    std::copy_n(directory.begin(), written, table.begin());
    return {.ah = directory_status, .al = static_cast<std::uint8_t>(written)};
}

} // namespace platform
