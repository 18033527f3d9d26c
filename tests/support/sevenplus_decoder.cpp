/*
 * Decodes 7plus parts back into the file's bytes and checks every line on the way, as a
 * counterpart for tests of coded output. cut_parts picks the parts out of a stream of text, and
 * decode_parts takes them in order, checks header and stop line and joins the data lines. Symbols
 * are digits in base 216, lowest digit first. Most failed checks are recorded as test failures and
 * decoding goes on, so one run can show several.
 */
#include "tests/support/sevenplus_decoder.h"

#include "sevenplus_format/tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace test_support {
namespace {

using sevenplus::format::crc_step;
using sevenplus::format::symbol_table;

// A data line has 64 columns of data, 3 for its data CRC and line index, and 2 for the line CRC.
constexpr std::size_t coded_length = 69;

unsigned digit_of(char symbol)
{
    for (unsigned value = 0; value < symbol_table.size(); ++value) {
        if (symbol_table[value] == static_cast<unsigned char>(symbol)) {
            return value;
        }
    }
    // An unknown symbol fails the test but counts as 0, so that the rest of the line is still
    // decoded.
    ADD_FAILURE() << "byte " << unsigned(static_cast<unsigned char>(symbol)) << " is no symbol";
    return 0;
}

std::uint16_t crc_forwards(const std::string& line, std::size_t count)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = crc_step(crc, static_cast<unsigned char>(line[i]));
    }
    return crc;
}

// Columns 67 and 68 hold the low 15 bits of the CRC of columns 66 down to 0.
bool line_crc_holds(const std::string& line)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 67; i-- > 0;) {
        crc = crc_step(crc, static_cast<unsigned char>(line[i]));
    }
    // Two digits hold up to 46655, enough for 15 bits: the largest value, 32767, is 151 + 216 *
    // 151.
    return (crc & 0x7FFF) == digit_of(line[67]) + 216 * digit_of(line[68]);
}

bool framing_line_holds(const std::string& line)
{
    // The length is checked first, since the later checks read fixed columns.
    return line.size() == coded_length && line.compare(62, 4, "\xB0\xB1\xB2\xDB") == 0
           && digit_of(line[66]) == crc_forwards(line, 66) % 216 && line_crc_holds(line);
}

// The 62 bytes of a data line; its data CRC and line index are checked on the way.
std::string decode_data_line(const std::string& line, unsigned line_index)
{
    EXPECT_TRUE(line_crc_holds(line));
    // The low 14 bits are the data CRC and the bits above them the line index modulo 512. Index 3
    // with CRC 5 makes 3 * 16384 + 5 = 49157, written as the digits 125, 11, 1.
    const unsigned field = digit_of(line[64]) + 216 * digit_of(line[65]) + 216 * 216 * digit_of(line[66]);
    EXPECT_EQ(line_index % 512, field >> 14);
    EXPECT_EQ(crc_forwards(line, 64) & 0x3FFF, field & 0x3FFF);
    std::string bytes;
    for (std::size_t half = 0; half < 2; ++half) {
        std::uint64_t bits = 0;
        unsigned held = 0;
        for (std::size_t word = 0; word < 8; ++word) {
            std::uint32_t value = 0;
            for (std::size_t digit = 4; digit-- > 0;) {
                value = value * 216 + digit_of(line[32 * half + 4 * word + digit]);
            }
            // Four digits reach past 31 bits, as 216 to the fourth is 2176782336, so a damaged
            // word can be too large.
            EXPECT_LT(value, 1u << 31);
            bits = bits << 31 | value;
            // Whole bytes leave from the top and the rest waits for the next word: 31 bits give 3
            // bytes and keep 7, then 38 give 4 and keep 6. Eight words are 248 bits, exactly 31
            // bytes, so each half starts afresh. Bits already written stay above the held ones,
            // and the cast drops them.
            for (held += 31; held >= 8; held -= 8) {
                bytes += static_cast<char>(bits >> (held - 8));
            }
        }
    }
    return bytes;
}

} // namespace

std::string decode_parts(const std::vector<PartLines>& parts)
{
    std::string decoded;
    long file_length = -1;
    std::size_t part = 0;
    for (const auto& lines : parts) {
        ++part;
        if (lines.size() < 2) {
            ADD_FAILURE() << "part " << part << " has no header and stop line";
            return {};
        }
        EXPECT_TRUE(framing_line_holds(lines.front())) << "header of part " << part;
        int number = 0;
        int count = 0;
        // The skipped name does not count as a conversion, hence 3. Each header sets file_length
        // again, so the last one decides.
        EXPECT_EQ(3, std::sscanf(lines.front().c_str(), " go_7+. %d of %d %*s %ld", &number, &count, &file_length));
        EXPECT_EQ(part, static_cast<std::size_t>(number));
        EXPECT_EQ(parts.size(), static_cast<std::size_t>(count));
        EXPECT_TRUE(framing_line_holds(lines.back())) << "stop line of part " << part;
        EXPECT_EQ(0u, lines.back().find(" stop_7+. ("));
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            EXPECT_EQ(coded_length, lines[i].size());
            // The line index starts again at 0 in each part.
            decoded += decode_data_line(lines[i], static_cast<unsigned>(i - 1));
        }
    }
    // The last line is padded to 62 bytes, so at most 61 may be left over. A length of 100 takes
    // two lines, 124 bytes, of which 24 are cut off.
    if (file_length < 0 || decoded.size() < static_cast<std::size_t>(file_length)
        || decoded.size() - static_cast<std::size_t>(file_length) >= 62) {
        ADD_FAILURE() << "decoded " << decoded.size() << " bytes for a length of " << file_length;
        return decoded;
    }
    decoded.resize(static_cast<std::size_t>(file_length));
    return decoded;
}

std::vector<PartLines> cut_parts(std::string_view stream, std::string_view line_end)
{
    std::vector<PartLines> parts;
    bool inside = false;
    while (!stream.empty()) {
        const auto end = stream.find(line_end);
        // Without a further line end the rest of the stream is taken as the last line.
        const std::string line(stream.substr(0, end));
        stream.remove_prefix(end == std::string_view::npos ? stream.size() : end + line_end.size());
        if (line.starts_with(" go_7+. ")) {
            parts.emplace_back();
            inside = true;
        }
        if (inside) {
            parts.back().push_back(line);
            // The stop line is stored before the part closes, as decode_parts expects it last.
            // Text between parts is dropped, and a part without a stop line runs to the next
            // header or the end of the stream.
            inside = !line.starts_with(" stop_7+. ");
        }
    }
    return parts;
}

} // namespace test_support
