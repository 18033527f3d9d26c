#pragma once
// The remote user's lines, cut out of the bytes as they arrive: a line ends at CR, at LF, at
// CR LF or at CR NUL (telnet's own line end), each of the two counting once, also when the
// second comes in a later piece; it holds at most 255 bytes, and a longer line is kept as its
// first 255 bytes, marked overlong.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace stationhost {

inline constexpr std::size_t line_length_max = 255;
/// Lines typed during a transfer that wait their turn; more are dropped, so a remote that
/// floods the link while its output is backed up cannot fill the host's memory.
inline constexpr std::size_t waiting_lines_max = 1000;

struct Line {
    std::string text;      ///< without its line end
    bool overlong = false; ///< it had more than `line_length_max` bytes
};

struct LineReader {
    std::deque<Line> complete; ///< whole lines not yet taken, in order
    Line partial;              ///< the line still being received
    bool after_cr = false;     ///< the last byte was a CR: an LF or a NUL next belongs to it
};

/// Adds bytes from the remote.
void feed(LineReader& reader, std::string_view bytes);

/// The remote sends nothing more: a line without its end becomes a whole line.
void finish(LineReader& reader);

/// Drops the newest whole lines beyond `waiting_lines_max`; how many were dropped.
std::size_t drop_lines_beyond_limit(LineReader& reader);

/// The first whole line, taken out; none when there is none yet.
std::optional<Line> take_line(LineReader& reader);

} // namespace stationhost
