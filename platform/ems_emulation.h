#pragma once
// An expanded-memory manager emulated from a settings file, for hosts that have none.
//
// The file holds one setting a line; '#' starts a comment, blank lines are ignored, the
// keywords come in any order and their values are separated by blanks:
//   device EMMXXXX0      the 8 bytes at offset 10 of the handler's segment
//   version 40           version byte of function 46h, hexadecimal
//   frame D000           page-frame segment of function 41h, hexadecimal
//   pages 64 32          total and unallocated pages of function 42h, decimal
//   handle 1 BUFFERS 3   an open handle: number, name (or - for none), pages
//   fail 42              function 41h, 42h, 4Bh or 54h answers AH 80h
// device, version, frame and pages may be given once each; handle once per handle number,
// fail once per function.

#include "platform/ems.h"
#include "platform/files.h"
#include "platform/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// The handles a file can list: the directory's room less the manager's own handle 0.
inline constexpr std::size_t ems_max_listed_handles = ems_max_handles - 1;
/// The longest handle name, the width of the name field of a directory entry.
inline constexpr std::size_t ems_max_name_length = 8;
/// The largest emulation file read; a settings file is a few hundred bytes.
inline constexpr std::uint64_t ems_max_file_size = 1 << 20;
/// The most bytes of file text a message quotes; a longer word is cut, and the cut marked "...".
inline constexpr std::size_t ems_max_quoted_length = 32;

struct EmulatedHandle {
    std::uint16_t number = 0;
    std::array<char, 8> name{}; ///< padded with zero bytes; all zero for an unnamed handle
    std::uint16_t pages = 0;
};

/// The settings of an emulated manager; each one has the value it takes when not given.
struct EmsEmulation {
    std::array<char, 8> device = ems_device_name;
    std::uint8_t version = 0x40;
    std::uint16_t frame = 0xD000;
    std::uint16_t total_pages = 0;
    std::uint16_t free_pages = 0;
    std::vector<EmulatedHandle> handles;         ///< in file order; handle 0 is never among them
    std::vector<std::uint8_t> failing_functions; ///< each of 41h, 42h, 4Bh, 54h at most once
};

/// What is wrong with an emulation file: its line (from 1; 0 when the file as a whole cannot
/// be read) and one line of printable text saying what.
struct EmsEmulationProblem {
    std::size_t line = 0;
    std::string what;
};

/// The settings written in `text`, or the first problem, in line order. Lines may end in LF or
/// CR LF.
Result<EmsEmulation, EmsEmulationProblem> parse_ems_emulation(std::string_view text);

/// The settings in the file at `path`, read through `files`; a file that cannot be opened or
/// read whole is a problem on line 0 that names the system's reason, and so is one larger than
/// `ems_max_file_size`.
Result<EmsEmulation, EmsEmulationProblem> read_ems_emulation(FileService& files, std::string_view path);

/// `bytes` made fit for one line of a message: printable ASCII as it is, every other byte
/// as \xNN.
std::string printable_bytes(std::string_view bytes);

/// A manager that answers from `settings`. Its own handle 0 is always open, unnamed and
/// without pages: 4Bh counts it, 54h writes it first, then the listed handles in file order;
/// 4Ch answers AH 83h and BX 0 for a handle that is not open. A failing function answers
/// AH 80h with its other registers 0, and a failing 54h writes nothing.
struct EmulatedExpandedMemory final : ExpandedMemory {
    explicit EmulatedExpandedMemory(EmsEmulation settings) : settings(std::move(settings)) {}
    std::array<char, 8> vector_segment_name() override;
    EmsReply get_page_frame() override;
    EmsReply get_page_counts() override;
    EmsReply get_version() override;
    EmsReply get_handle_count() override;
    EmsReply get_handle_pages(std::uint16_t handle) override;
    EmsReply get_handle_directory(EmsHandleTable& table) override;

    EmsEmulation settings;
};

} // namespace platform
