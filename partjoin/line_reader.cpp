#include "partjoin/line_reader.h"

#include <algorithm>

namespace partjoin {
namespace {

bool ends_line(unsigned char byte)
{
    return byte == '\r' || byte == '\n';
}

// `text` cut at the bound and without the blanks a terminal or a mailbox may add at its end
// (no coded line ends in one: a blank is no symbol).
Line finished(std::string_view text, bool cut)
{
    if (text.size() > longest_line_kept) {
        text = text.substr(0, longest_line_kept);
        cut = true;
    }
    const auto last = text.find_last_not_of(" \t");
    return {text.substr(0, last == std::string_view::npos ? 0 : last + 1), cut};
}

} // namespace

std::optional<Line> LineReader::next()
{
    for (;;) {
        if (position == filled) {
            if (at_end) {
                if (carried_length == 0 && !carried_cut) {
                    return std::nullopt;
                }
                // The last line has no line end.
                const Line line = finished({carried.data(), carried_length}, carried_cut);
                carried_length = 0;
                carried_cut = false;
                if (!line.text.empty() || line.cut) {
                    return line;
                }
                return std::nullopt;
            }
            const auto got = source.read(buffer);
            if (!got || *got == 0) {
                if (!got) {
                    failure = got.error();
                }
                at_end = true;
                continue;
            }
            position = 0;
            filled = *got;
        }
        const auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(position);
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(filled);
        const auto stop = std::find_if(begin, end, ends_line);
        const std::string_view piece(reinterpret_cast<const char*>(buffer.data()) + position,
                                     static_cast<std::size_t>(stop - begin));
        position = static_cast<std::size_t>(stop - buffer.begin()) + (stop == end ? 0 : 1);
        if (stop == end || carried_length > 0 || carried_cut) {
            const std::size_t room = carried.size() - carried_length;
            std::copy_n(piece.begin(), std::min(room, piece.size()), carried.begin() + static_cast<std::ptrdiff_t>(carried_length));
            carried_cut = carried_cut || piece.size() > room;
            carried_length += std::min(room, piece.size());
            if (stop == end) {
                continue;
            }
            const Line line = finished({carried.data(), carried_length}, carried_cut);
            carried_length = 0;
            carried_cut = false;
            if (!line.text.empty() || line.cut) {
                return line;
            }
            continue;
        }
        const Line line = finished(piece, false);
        if (!line.text.empty() || line.cut) {
            return line;
        }
    }
}

} // namespace partjoin
