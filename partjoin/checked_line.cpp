/*
 * Sorts one received line into a kind and stores its parsed content. The opening text decides
 * first: a line that begins like a header or stop line is settled as good or damaged and never
 * tried as data. Other lines are decoded only if they are uncut and have the coded length.
 */
#include "partjoin/checked_line.h"

#include <algorithm>

namespace partjoin {
namespace {

namespace format = sevenplus::format;

constexpr std::string_view header_start = " go_7+. ";
constexpr std::string_view stop_start = " stop_7+. ";

bool seven_bit(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
}

} // namespace

void check_line(const Line& line, CheckedLine& checked)
{
    // The result object is reused, so kind and flag are reset here. The header, stop and data
    // members keep older contents, and only the one matching `kind` is current.
    checked.kind = LineKind::text;
    checked.seven_bit_framing = false;
    const std::string_view text = line.text;
    const bool header_like = text.starts_with(header_start);
    if (header_like || text.starts_with(stop_start)) {
        // Set before the checks, so that a damaged line reports it too.
        checked.seven_bit_framing = seven_bit(text);
        const bool holds = !line.cut && format::framing_line_holds(text);
        if (header_like) {
            auto header = holds ? format::parse_header_line(text) : std::nullopt;
            checked.kind = header ? LineKind::header : LineKind::damaged_header;
            if (header) {
                checked.header = std::move(*header);
            }
        } else {
            auto stop = holds ? format::parse_stop_line(text) : std::nullopt;
            checked.kind = stop ? LineKind::stop : LineKind::damaged_stop;
            if (stop) {
                checked.stop = std::move(*stop);
            }
        }
        return;
    }
    if (line.cut || text.size() != format::line_length) {
        return;
    }
    const auto data = format::decode_data_line(text);
    checked.kind = data ? LineKind::data : LineKind::damaged;
    if (data) {
        checked.data = *data;
    }
}

} // namespace partjoin
