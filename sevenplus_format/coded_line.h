#pragma once
// 7PLUS coded lines, both ways: a data line carries 62 bytes as 69 symbols, a framing line
// (header or stop line) is sealed with the same kind of checks; a received line is taken only
// when every check it carries holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sevenplus::format {

inline constexpr std::size_t line_length = 69;
inline constexpr std::size_t bytes_per_line = 62;
/// The data symbols of a data line, columns 0 to 63; the line check field follows them.
inline constexpr std::size_t data_symbols = 64;
/// The marker that ends the composed part of a framing line, and the column it starts in.
inline constexpr std::string_view framing_marker = "\xB0\xB1\xB2\xDB";
inline constexpr std::size_t marker_column = 62;
/// Characters of a framing line before it is sealed: everything up to the end of the marker.
inline constexpr std::size_t framing_length = marker_column + framing_marker.size();
/// The line index enters a data line modulo this: a part holds at most this many lines.
inline constexpr std::uint16_t line_index_modulus = 512;

/// One coded line in a buffer of its own.
using CodedLine = std::array<char, line_length>;
/// Where a coded line is built: a `CodedLine`, or its place in the text of a part file, so
/// that nothing is copied or allocated per line.
using LineSpan = std::span<char, line_length>;
/// The bytes one data line carries.
using LineBytes = std::array<unsigned char, bytes_per_line>;

inline std::string_view line_text(const CodedLine& line)
{
    return {line.data(), line.size()};
}

/// Encodes 62 bytes (the last line of a file completed with zeros) with the line index.
void encode_data_line(std::span<const unsigned char, bytes_per_line> bytes, std::uint32_t line_index, LineSpan line);

/// Writes the line CRC into columns 67 and 68, from the CRC of columns 66 down to 0.
void append_line_crc(LineSpan line);

/// Writes the check symbol 4 columns after the first marker 0xB0 0xB1; no marker, no change.
void seal_check_symbol(LineSpan line);

/// Seals a framing line whose columns 0 to 65 are set: check symbol, then line CRC.
void seal_framing_line(LineSpan line);

/// What a data line carries once its checks hold.
struct DataLine {
    std::uint16_t index = 0; ///< the line index modulo 512
    LineBytes bytes{};
};

/// The data line `line` (without its line end) carries: none unless it is 69 symbols whose line
/// CRC, data CRC and 31-bit words all hold.
std::optional<DataLine> decode_data_line(std::string_view line);

/// Whether `line` is a sealed framing line: 69 characters, the marker in columns 62 to 65, and
/// its check symbol and line CRC holding.
bool framing_line_holds(std::string_view line);

} // namespace sevenplus::format
