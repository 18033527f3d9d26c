#pragma once
// 7PLUS part files: the header line that opens a part, the stop line that closes it, the read
// command at the end of every part but the last (with the names, in part_names.h). Composed by
// the encoder, parsed by the joiner, from the same column layout.

#include "sevenplus_format/coded_line.h"
#include "sevenplus_format/part_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sevenplus::format {

/// A file is at most 255 parts: the part number is two hexadecimal digits in the names.
inline constexpr std::uint32_t max_part_count = 255;
/// Bytes of a file per part: 138 lines of 62 bytes.
inline constexpr std::uint32_t part_block_size = 8556;
/// The longest file the parts can carry at that block size.
inline constexpr std::uint32_t largest_file_length = max_part_count * part_block_size;

/// The fields of a header line (" go_7+. 002 of 003 TEST.BIN     0020000 2280 08A (7PLUS v2.0) ").
struct HeaderLine {
    std::uint32_t part = 0;           ///< 1 to part_count, three decimal digits
    std::uint32_t part_count = 0;     ///< three decimal digits
    std::string name;                 ///< the file's NAME.EXT, up to 12 characters, trailing blanks removed
    std::uint32_t file_length = 0;    ///< seven decimal digits
    std::uint32_t lines = 0;          ///< data lines of this part; shown times 64 as four hexadecimal digits
    std::uint32_t lines_per_part = 0; ///< data lines of a full part, three hexadecimal digits
    friend bool operator==(const HeaderLine&, const HeaderLine&) = default;
};

/// The fields of a stop line (" stop_7+. (TEST.P02/03) [58A1645C]").
struct StopLine {
    std::string short_name; ///< the requested name up to its first dot, upper case
    std::uint32_t part = 1; ///< both 1 for a file of one part, whose stop line names NAME.7PL
    std::uint32_t part_count = 1;
    std::uint32_t stamp = 0; ///< DOS date (high 16 bits) and time (low 16 bits); 0 when unknown
    friend bool operator==(const StopLine&, const StopLine&) = default;
};

/// Composes and seals the header line.
void compose_header_line(LineSpan line, const HeaderLine& header);

/// Composes and seals the stop line. A 0xB1 after 0xB0 in the name shows as '?': the first
/// 0xB0 0xB1 of a framing line must be its marker in column 62.
void compose_stop_line(LineSpan line, const StopLine& stop);

/// The fields of a header line whose checks hold; none when its columns are not in the
/// header's form (the fixed texts, the digits, a line count that is no multiple of 64).
/// The values are as written: whether they agree with each other is the reader's to judge.
std::optional<HeaderLine> parse_header_line(std::string_view line);

/// The fields of a stop line whose checks hold; none when it is not in the stop line's form.
std::optional<StopLine> parse_stop_line(std::string_view line);

} // namespace sevenplus::format
