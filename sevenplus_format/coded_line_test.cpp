/*
 * Checks coded lines against fixed byte sequences, by round trips and by deliberate damage. Small
 * builders turn hex text and raw bytes into full lines, so a test can state its input and expected
 * line as plain strings. The fixed sequences pin the symbols themselves, which a round trip cannot
 * do: an encoder and a decoder wrong in the same way would still agree. Framing lines share the
 * line CRC but need their marker too.
 */
#include "sevenplus_format/coded_line.h"
#include "sevenplus_format/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace sevenplus::format {
namespace {

// Reading stops at the first text that is not hex, so a mistyped byte shortens the result and the
// comparison fails.
std::string from_hex(const std::string& hex)
{
    std::istringstream in(hex);
    std::string bytes;
    for (unsigned byte; in >> std::hex >> byte;) {
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

LineBytes line_bytes(const std::string& bytes)
{
    LineBytes block{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
    return block;
}

std::string encode(const std::string& bytes, std::uint16_t line_index)
{
    CodedLine line{};
    encode_data_line(line_bytes(bytes), line_index, line);
    return std::string(line_text(line));
}

std::string counting_bytes()
{
    std::string bytes;
    for (int i = 0; i < 62; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

TEST(DataLine, SixtyTwoZeroBytes)
{
    // Zero bytes give 16 zero words, so the 64 data columns show digit 0, symbol 21. With index 0
    // the check field is the 14 CRC bits alone, below 16384 and so below 216 * 216 = 46656, which
    // makes its third digit 0 as well.
    EXPECT_EQ(std::string(64, '\x21') + from_hex("D9 37 21 F0 3E"), encode(std::string(62, '\0'), 0));
}

TEST(DataLine, CountingBytesWithLineIndex5)
{
    // Word 0 is 0x00010203 >> 1 = 33025 = 193 + 152 * 216, so the line opens with digits 193, 152,
    // 0, 0: E6 BD 21 21.
    const std::string expected = from_hex(
        "E6 BD 21 21 63 72 51 8F 9E 4D 8D C6 21 6E 45 73 9D D6 A8 ED 32 F8 2B A4 B9 25 E6 6E EB 96 3E 4F C6 5C"
        " E9 3B 5B 40 AC 30 9A 34 BB 97 8D 61 CA 5B 63 D0 E9 E1 F1 86 4C 9E 34 5E 94 D9 AA B2 F0 83 8A 31 23 94 60");
    EXPECT_EQ(expected, encode(counting_bytes(), 5));
}

TEST(DataLine, OnlyItsLowNineIndexBitsCount)
{
    EXPECT_EQ(encode(counting_bytes(), 0), encode(counting_bytes(), 512));
    EXPECT_NE(encode(counting_bytes(), 0), encode(counting_bytes(), 1));
}

TEST(DataLine, EverySymbolPassesATextFile)
{
    for (int line_number = 0; line_number < 64; ++line_number) {
        std::string bytes;
        for (int i = 0; i < 62; ++i) {
            const int at = line_number * 62 + i;
            bytes += static_cast<char>((at * 37 + at / 62) & 0xFF);
        }
        for (const char c : encode(bytes, static_cast<std::uint16_t>(line_number))) {
            EXPECT_NE(symbol_table.end(),
                      std::find(symbol_table.begin(), symbol_table.end(), static_cast<unsigned char>(c)));
        }
    }
}

TEST(DataLine, DecodesBackToItsBytesAndIndex)
{
    // Bytes of 0xFF make each word 2^31 - 1, the largest value the decoder accepts.
    const std::string cases[] = {std::string(62, '\0'), std::string(62, '\xFF'), counting_bytes(),
                                 std::string("\r\n\x1A", 3) + std::string(59, '\x80')};
    for (const auto& bytes : cases) {
        for (const std::uint16_t index : {0, 1, 137, 511, 512, 700}) {
            const auto decoded = decode_data_line(encode(bytes, index));
            ASSERT_TRUE(decoded) << index;
            EXPECT_EQ(index % 512, decoded->index);
            EXPECT_EQ(line_bytes(bytes), decoded->bytes);
        }
    }
}

// Every byte of a line, changed to any other value, is caught by one of its checks.
TEST(DataLine, AnyOneChangedByteIsCaught)
{
    const std::string line = encode(counting_bytes(), 77);
    for (std::size_t column = 0; column < line.size(); ++column) {
        for (int value = 0; value < 256; ++value) {
            std::string damaged = line;
            damaged[column] = static_cast<char>(value);
            if (damaged != line) {
                EXPECT_FALSE(decode_data_line(damaged)) << "column " << column << " value " << value;
            }
        }
    }
}

TEST(DataLine, WrongLengthOrAWordBeyond31BitsIsRefused)
{
    const std::string line = encode(counting_bytes(), 3);
    EXPECT_FALSE(decode_data_line(line.substr(0, 68)));
    EXPECT_FALSE(decode_data_line(line + "!"));
    EXPECT_FALSE(decode_data_line(""));

    // Word 0 as 215 * 216^3 (beyond 2^31), with both checks worked out anew so that they hold.
    CodedLine forged{};
    std::copy(line.begin(), line.end(), forged.begin());
    // The data CRC must be in columns 64 to 66 before the line CRC is taken, which covers them.
    // Index 3 repeats the one `line` was encoded with, so an unchanged line reseals to itself.
    const auto reseal = [&] {
        const std::uint32_t field = (3u << 14) + (crc_of(std::string_view(forged.data(), 64)) & 0x3FFF);
        forged[64] = static_cast<char>(symbol_table[field % 216]);
        forged[65] = static_cast<char>(symbol_table[field / 216 % 216]);
        forged[66] = static_cast<char>(symbol_table[field / (216 * 216)]);
        append_line_crc(forged);
    };
    // Column 3 is the top digit of word 0, which becomes 33025 + 215 * 216^3 = 2166737665, over
    // 2^31 = 2147483648, although its four symbols are valid.
    forged[3] = static_cast<char>(symbol_table[215]);
    reseal();
    EXPECT_FALSE(decode_data_line(line_text(forged)));
    forged[3] = line[3];
    reseal();
    EXPECT_TRUE(decode_data_line(line_text(forged))) << "the forging itself keeps a good line good";
}

CodedLine framing(const std::string& text)
{
    CodedLine line{};
    line.fill(' ');
    std::copy(text.begin(), text.end(), line.begin());
    return line;
}

TEST(FramingLine, BlankStopLineIsSealed)
{
    const std::string blank = std::string(62, ' ') + "\xB0\xB1\xB2\xDB";
    CodedLine line = framing(blank);
    // 0x62DB is 25307, and 25307 mod 216 = 35, so column 66 gets the symbol of digit 35, here 45.
    EXPECT_EQ(0x62DB, crc_of(blank));
    seal_framing_line(line);
    EXPECT_EQ(blank + from_hex("45 28 8F"), std::string(line_text(line)));
    EXPECT_TRUE(framing_line_holds(line_text(line)));
}

TEST(FramingLine, CheckSymbolFollowsTheFirstMarker)
{
    // The marker starts in column 2, so the check symbol lands in column 6 and covers columns 0 to
    // 5: `start` and one blank. Only the marker's first two bytes are needed for that.
    const std::string start = "AB\xB0\xB1Z";
    CodedLine line = framing(start);
    seal_check_symbol(line);
    EXPECT_EQ(static_cast<char>(symbol_table[crc_of(start + " ") % 216]), line[6]);

    CodedLine unmarked = framing("");
    const CodedLine before = unmarked;
    seal_check_symbol(unmarked);
    EXPECT_EQ(before, unmarked);
}

TEST(FramingLine, HoldsOnlyWhenSealedWithTheMarkerAtColumn62)
{
    CodedLine line = framing(" stop_7+. (TEST.P02/03) [19646000]" + std::string(28, ' ') + "\xB0\xB1\xB2\xDB");
    seal_framing_line(line);
    const std::string sealed(line_text(line));
    ASSERT_TRUE(framing_line_holds(sealed));
    for (const std::size_t column : {0u, 11u, 40u, 61u, 62u, 65u, 66u, 67u, 68u}) {
        std::string damaged = sealed;
        // Choosing between X and Y guarantees a real change whatever the column held.
        damaged[column] = damaged[column] == 'X' ? 'Y' : 'X';
        EXPECT_FALSE(framing_line_holds(damaged)) << "column " << column;
    }
    EXPECT_FALSE(framing_line_holds(sealed.substr(0, 68)));
    EXPECT_FALSE(framing_line_holds(encode(counting_bytes(), 0))) << "a data line is no framing line";
}

} // namespace
} // namespace sevenplus::format
