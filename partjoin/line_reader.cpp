#include "partjoin/line_reader.h"

#include <algorithm>
#include <cstring>

namespace partjoin {
namespace {

// Where the next `byte` stands in `buffer` from `from` on; `filled` when nowhere.
std::size_t next_of(const std::vector<unsigned char>& buffer, std::size_t from, std::size_t filled, unsigned char byte)
{
    const void* found = std::memchr(buffer.data() + from, byte, filled - from);
    return found == nullptr ? filled
                            : static_cast<std::size_t>(static_cast<const unsigned char*>(found) - buffer.data());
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
                } else if (waits_for_more) {
                    return std::nullopt;
                }
                at_end = true;
                continue;
            }
            position = 0;
            filled = *got;
            next_cr = next_of(buffer, 0, filled, '\r');
            next_lf = next_of(buffer, 0, filled, '\n');
        }
        // Each search goes on from where the last one found its byte, so the buffer is gone
        // through once however the lines end.
        if (next_cr < position) {
            next_cr = next_of(buffer, position, filled, '\r');
        }
        if (next_lf < position) {
            next_lf = next_of(buffer, position, filled, '\n');
        }
        const std::size_t stop = std::min(next_cr, next_lf);
        const bool ended = stop < filled;
        const std::string_view piece(reinterpret_cast<const char*>(buffer.data()) + position, stop - position);
        // A CR LF is taken at once, not as a line and an empty one.
        const bool crlf = ended && buffer[stop] == '\r' && stop + 1 < filled && buffer[stop + 1] == '\n';
        position = stop + (crlf ? 2 : ended ? 1 : 0);
        if (!ended || carried_length > 0 || carried_cut) {
            const std::size_t room = carried.size() - carried_length;
            std::copy_n(piece.begin(), std::min(room, piece.size()),
                        carried.begin() + static_cast<std::ptrdiff_t>(carried_length));
            carried_cut = carried_cut || piece.size() > room;
            carried_length += std::min(room, piece.size());
            if (!ended) {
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
