#pragma once
// One received line, checked: a header, stop or data line whose checks hold, one that looks
// like a header or stop line but fails, a line of coded length that fails, or other text.

#include "partjoin/line_reader.h"

#include "sevenplus_format/coded_line.h"
#include "sevenplus_format/part_file.h"

namespace partjoin {

enum class LineKind {
    header,         ///< a header line, checks and form good
    stop,           ///< a stop line, checks and form good
    data,           ///< a data line, every check good
    damaged_header, ///< begins as a header line, but a check or its form fails
    damaged_stop,   ///< begins as a stop line, but a check or its form fails
    damaged,        ///< 69 characters that are none of the above
    text,           ///< anything else: text around the parts, or a line cut short or run on
};

struct CheckedLine {
    LineKind kind = LineKind::text;
    sevenplus::format::HeaderLine header; ///< for `header`
    sevenplus::format::StopLine stop;     ///< for `stop`
    sevenplus::format::DataLine data;     ///< for `data`
    /// A header or stop line that is whole 7-bit text: through a 7-bit link even the marker
    /// bytes 0xB0 to 0xDB lose their 8th bit.
    bool seven_bit_framing = false;
};

/// Checks `line` into `checked`, which one reader reuses line after line.
void check_line(const Line& line, CheckedLine& checked);

} // namespace partjoin
