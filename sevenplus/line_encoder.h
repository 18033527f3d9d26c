#pragma once
// 7PLUS coded lines: a data line carries 62 input bytes as 69 symbols; a framing line
// (header or stop line) is sealed with the same kind of checks.

#include "sevenplus/input_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sevenplus {

inline constexpr std::size_t line_length = 69;
inline constexpr std::size_t bytes_per_line = 62;
/// Characters of a framing line before it is sealed; the marker 0xB0 0xB1 starts at column 62.
inline constexpr std::size_t framing_length = 66;
/// The line index enters a data line modulo this.
inline constexpr std::uint16_t line_index_modulus = 512;

/// One coded line, reused for every line; nothing is allocated per line.
using CodedLine = std::array<char, line_length>;

inline std::string_view line_text(const CodedLine& line)
{
    return {line.data(), line.size()};
}

/// Encodes the next 62 input bytes (zeros past the end of the input) with the line index.
/// False, and `line` untouched, when not even the first byte could be read.
bool encode_data_line(InputStream& input, std::uint16_t line_index, CodedLine& line);

/// Writes the line CRC into columns 67 and 68, from the CRC of columns 66 down to 0.
void append_line_crc(CodedLine& line);

/// Writes the check symbol 4 columns after the first marker 0xB0 0xB1; no marker, no change.
void seal_check_symbol(CodedLine& line);

/// Seals a framing line whose columns 0 to 65 are set: check symbol, then line CRC.
void seal_framing_line(CodedLine& line);

} // namespace sevenplus
