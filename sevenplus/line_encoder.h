#pragma once
// 7PLUS coded lines: a data line carries 62 input bytes as 69 symbols; a framing line
// (header or stop line) is sealed with the same kind of checks.

#include "sevenplus/input_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sevenplus {

inline constexpr std::size_t line_length = 69;
inline constexpr std::size_t bytes_per_line = 62;
/// The data symbols of a data line, columns 0 to 63; the line check field follows them.
inline constexpr std::size_t data_symbols = 64;
/// The marker that ends the composed part of a framing line, and the column it starts in.
inline constexpr std::string_view framing_marker = "\xB0\xB1\xB2\xDB";
inline constexpr std::size_t marker_column = 62;
/// Characters of a framing line before it is sealed: everything up to the end of the marker.
inline constexpr std::size_t framing_length = marker_column + framing_marker.size();
/// The line index enters a data line modulo this.
inline constexpr std::uint16_t line_index_modulus = 512;

/// One coded line in a buffer of its own.
using CodedLine = std::array<char, line_length>;
/// Where a coded line is built: a `CodedLine`, or its place in the text of a part file, so
/// that nothing is copied or allocated per line.
using LineSpan = std::span<char, line_length>;

inline std::string_view line_text(const CodedLine& line)
{
    return {line.data(), line.size()};
}

/// Encodes the next 62 input bytes (zeros past the end of the input) with the line index.
/// False, and `line` untouched, when not even the first byte could be read.
bool encode_data_line(InputStream& input, std::uint16_t line_index, LineSpan line);

/// Writes the line CRC into columns 67 and 68, from the CRC of columns 66 down to 0.
void append_line_crc(LineSpan line);

/// Writes the check symbol 4 columns after the first marker 0xB0 0xB1; no marker, no change.
void seal_check_symbol(LineSpan line);

/// Seals a framing line whose columns 0 to 65 are set: check symbol, then line CRC.
void seal_framing_line(LineSpan line);

} // namespace sevenplus
