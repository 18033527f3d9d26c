#pragma once
// An in-memory expanded-memory manager for tests: every answer is set by the test, and
// every call is recorded.

#include "platform/ems.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct FakeExpandedMemory final : ExpandedMemory {
    std::array<char, 8> vector_segment_name() override;
    EmsReply get_page_frame() override;
    EmsReply get_page_counts() override;
    EmsReply get_version() override;
    EmsReply get_handle_count() override;
    EmsReply get_handle_pages(std::uint16_t handle) override;
    EmsReply get_handle_directory(EmsHandleTable& table) override;

    std::array<char, 8> segment_name = ems_device_name;
    EmsReply page_frame{.bx = 0xD000};
    EmsReply page_counts{};
    EmsReply version{.al = 0x40};
    EmsReply handle_count{.bx = 1};
    std::map<std::uint16_t, EmsReply> handle_pages; ///< 4Ch per handle; any other: AH 83h, BX 0
    std::vector<EmsHandleEntry> directory;          ///< what 54h writes at the start of the table
    std::uint8_t directory_status = ems_status_ok;  ///< AH of 54h; it writes `directory` regardless
    std::vector<std::string> calls;                 ///< "name", "41h", "42h", "46h", "4Bh", "4Ch 5", "54h", in order
};

} // namespace platform
