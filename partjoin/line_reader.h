#pragma once
// The lines of one input, read through a fixed buffer: lines end in CR LF, CR, LF or CR CR LF
// (every CR and LF ends one, and the empty lines between them are no lines), so a capture of
// any terminal or mailbox gives the same lines. Memory stays fixed whatever the input's size:
// a line that never ends is cut.

#include "platform/byte_source.h"
#include "platform/result.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace partjoin {

/// Bytes asked of the input at a time.
inline constexpr std::size_t read_buffer_size = 65536;
/// The most of one line that is kept; a coded line is 69 bytes, so a longer one is damage.
inline constexpr std::size_t longest_line_kept = 256;

struct Line {
    std::string_view text; ///< without its line end and trailing blanks; valid until the next line is read
    bool cut = false;      ///< it was longer than `longest_line_kept`, and is cut there
};

struct LineReader {
    explicit LineReader(platform::ByteSource& source) : source(source) {}

    /// The next line that is not empty; none at the end of the input, or once a read has failed
    /// (`failure` then says why).
    std::optional<Line> next();

    platform::ByteSource& source;
    std::optional<platform::Error> failure;
    /// For a source that gives bytes as they come: when set, a read that gives none is no end
    /// of the input, and a line not ended yet waits for the bytes that end it.
    bool waits_for_more = false;

    std::vector<unsigned char> buffer = std::vector<unsigned char>(read_buffer_size);
    std::size_t position = 0;
    std::size_t filled = 0;
    std::size_t next_cr = 0; ///< where the next CR stands from `position` on, or `filled`
    std::size_t next_lf = 0; ///< likewise LF
    bool at_end = false;
    /// The start of a line that runs on past the end of the buffer.
    std::array<char, longest_line_kept> carried{};
    std::size_t carried_length = 0;
    bool carried_cut = false;
};

} // namespace partjoin
