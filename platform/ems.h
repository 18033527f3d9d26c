#pragma once
// The expanded-memory manager as a program sees it through INT 67h, and the one DOS service
// that finds it (INT 21h function 35h, get interrupt vector). Each EMS function is one call
// that answers in registers: the status in AH (0 for success) and the registers its contract
// names. Nothing here allocates, maps or frees expanded memory.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

/// The device name a manager keeps at offset 10 of its interrupt handler's segment.
inline constexpr std::array<char, 8> ems_device_name{'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};

inline constexpr std::uint8_t ems_status_ok = 0x00;
inline constexpr std::uint8_t ems_status_internal_error = 0x80;
inline constexpr std::uint8_t ems_status_invalid_handle = 0x83;

/// The most handles a manager can report in its handle directory.
inline constexpr std::size_t ems_max_handles = 255;

/// The registers an EMS function answers in. A call sets AH and the registers its contract
/// names; the others keep 0.
struct EmsReply {
    std::uint8_t ah = 0;
    std::uint8_t al = 0;
    std::uint16_t bx = 0;
    std::uint16_t dx = 0;
};

/// One 10-byte entry of the handle directory, as function 54h subfunction 00h writes it:
/// the handle number, then its name, padded with zero bytes and not terminated (eight zero
/// bytes for an unnamed handle).
struct EmsHandleEntry {
    std::uint16_t handle = 0;
    std::array<char, 8> name{};
};
static_assert(sizeof(EmsHandleEntry) == 10, "a directory entry is 2 bytes of handle and 8 of name");

/// `text` as an 8-byte name field: padded with zero bytes, cut after 8 bytes.
inline std::array<char, 8> ems_name_field(std::string_view text)
{
    std::array<char, 8> name{};
    std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
    return name;
}

/// Room for the largest directory a manager can write.
using EmsHandleTable = std::array<EmsHandleEntry, ems_max_handles>;

struct ExpandedMemory {
    virtual ~ExpandedMemory() = default;
    /// The 8 bytes at offset 10 of the segment that the INT 67h vector points into
    /// (DOS 35h, AL = 67h): a manager's device name, or whatever else lies there.
    virtual std::array<char, 8> vector_segment_name() = 0;
    /// Function 41h, get page frame address: AH status, BX the page-frame segment.
    virtual EmsReply get_page_frame() = 0;
    /// Function 42h, get unallocated page count: AH status, BX unallocated pages, DX total pages.
    virtual EmsReply get_page_counts() = 0;
    /// Function 46h, get version: AH status, AL the version byte (major in the high nibble).
    virtual EmsReply get_version() = 0;
    /// Function 4Bh, get handle count: AH status, BX the open handles, handle 0 included.
    virtual EmsReply get_handle_count() = 0;
    /// Function 4Ch with DX = `handle`, get handle pages: AH status, BX the handle's pages.
    virtual EmsReply get_handle_pages(std::uint16_t handle) = 0;
    /// Function 54h, AL = 00h, get handle directory: writes one entry per open handle at the
    /// start of `table` and leaves the rest as it was; AH status, AL the entries written.
    virtual EmsReply get_handle_directory(EmsHandleTable& table) = 0;
};

/// The host as it is: no manager is loaded, so the vector's segment holds no device name
/// (eight zero bytes), and every function answers AH 80h and writes nothing.
struct NoExpandedMemory final : ExpandedMemory {
    std::array<char, 8> vector_segment_name() override;
    EmsReply get_page_frame() override;
    EmsReply get_page_counts() override;
    EmsReply get_version() override;
    EmsReply get_handle_count() override;
    EmsReply get_handle_pages(std::uint16_t handle) override;
    EmsReply get_handle_directory(EmsHandleTable& table) override;
};

} // namespace platform
