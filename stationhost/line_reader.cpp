/*
 * Cuts a byte stream into lines held in the caller's LineReader. feed moves each ended line from
 * `partial` to the back of `complete`, and take_line removes from the front; finish belongs after
 * the last feed.
 */
#include "stationhost/line_reader.h"

#include <utility>

namespace stationhost {
namespace {

void end_line(LineReader& reader)
{
    reader.complete.push_back(std::move(reader.partial));
    // A fresh Line also clears `overlong`, which the move leaves set.
    reader.partial = {};
}

} // namespace

void feed(LineReader& reader, std::string_view bytes)
{
    for (const char byte : bytes) {
        if ((byte == '\n' || byte == '\0') && reader.after_cr) {
            // Cleared at once, so in CR LF LF the second LF ends an empty line.
            reader.after_cr = false;
            continue;
        }
        reader.after_cr = byte == '\r';
        if (byte == '\r' || byte == '\n') {
            end_line(reader);
        } else if (reader.partial.text.size() < line_length_max) {
            reader.partial.text += byte;
        } else {
            reader.partial.overlong = true;
        }
    }
}

void finish(LineReader& reader)
{
    if (!reader.partial.text.empty() || reader.partial.overlong) {
        end_line(reader);
    }
    reader.after_cr = false;
}

std::size_t drop_lines_beyond_limit(LineReader& reader)
{
    const std::size_t dropped =
        reader.complete.size() > waiting_lines_max ? reader.complete.size() - waiting_lines_max : 0;
    // Shrinking cuts from the back: of 1003 lines the oldest 1000 stay.
    reader.complete.resize(reader.complete.size() - dropped);
    return dropped;
}

std::optional<Line> take_line(LineReader& reader)
{
    if (reader.complete.empty()) {
        return std::nullopt;
    }
    Line line = std::move(reader.complete.front());
    reader.complete.pop_front();
    return line;
}

} // namespace stationhost
