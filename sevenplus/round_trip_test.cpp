// Reads the part files back as a receiving station's decoder would, from the line format
// alone: every check must hold and the decoded bytes must be the offered file.
#include "sevenplus/part_files.h"
#include "sevenplus/tables.h"

#include "platform/fake/fake_files.h"
#include "tests/support/crlf_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace sevenplus {
namespace {

constexpr std::size_t coded_length = 69;

unsigned digit_of(char symbol)
{
    for (unsigned value = 0; value < symbol_table.size(); ++value) {
        if (symbol_table[value] == static_cast<unsigned char>(symbol)) {
            return value;
        }
    }
    ADD_FAILURE() << "byte " << unsigned(static_cast<unsigned char>(symbol)) << " is no symbol";
    return 0;
}

std::uint16_t crc_forwards(std::string_view line, std::size_t count)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc = crc_step(crc, static_cast<unsigned char>(line[i]));
    }
    return crc;
}

// Columns 67 and 68 hold the low 15 bits of the CRC of columns 66 down to 0.
bool line_crc_holds(std::string_view line)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 67; i-- > 0;) {
        crc = crc_step(crc, static_cast<unsigned char>(line[i]));
    }
    return (crc & 0x7FFF) == digit_of(line[67]) + 216 * digit_of(line[68]);
}

bool framing_line_holds(std::string_view line)
{
    return line.compare(62, 4, "\xB0\xB1\xB2\xDB") == 0 && digit_of(line[66]) == crc_forwards(line, 66) % 216
        && line_crc_holds(line);
}

// The 62 bytes of a data line; its data CRC and line index are checked on the way.
std::string decode_data_line(std::string_view line, unsigned line_index)
{
    EXPECT_TRUE(line_crc_holds(line));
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
            EXPECT_LT(value, 1u << 31);
            bits = bits << 31 | value;
            for (held += 31; held >= 8; held -= 8) {
                bytes += static_cast<char>(bits >> (held - 8));
            }
        }
    }
    return bytes;
}

// Decodes the part files in order; the header's length cuts the zeros of the last line.
std::string decode_parts(const std::map<std::string, std::string>& placed)
{
    std::string decoded;
    long file_length = -1;
    std::size_t part = 0;
    for (const auto& [path, bytes] : placed) {
        ++part;
        EXPECT_TRUE(bytes.ends_with("\r\n")) << "every line ends in CR LF";
        const auto lines = test_support::split_crlf_lines(bytes);
        EXPECT_TRUE(framing_line_holds(lines.front())) << path;
        int number = 0;
        int count = 0;
        EXPECT_EQ(3, std::sscanf(std::string(lines.front()).c_str(), " go_7+. %d of %d %*s %ld", &number, &count, &file_length));
        EXPECT_EQ(part, static_cast<std::size_t>(number));
        EXPECT_EQ(placed.size(), static_cast<std::size_t>(count));
        const bool last = part == placed.size();
        const std::size_t stop = last ? lines.size() - 1 : lines.size() - 3;
        EXPECT_TRUE(framing_line_holds(lines[stop])) << path;
        EXPECT_EQ(0u, lines[stop].find(" stop_7+. ("));
        for (std::size_t i = 1; i < stop; ++i) {
            EXPECT_EQ(coded_length, lines[i].size());
            decoded += decode_data_line(lines[i], static_cast<unsigned>(i - 1));
        }
    }
    EXPECT_GE(decoded.size(), static_cast<std::size_t>(file_length));
    EXPECT_LT(decoded.size() - static_cast<std::size_t>(file_length), 62u);
    decoded.resize(static_cast<std::size_t>(file_length));
    return decoded;
}

std::string random_bytes(std::size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

TEST(RoundTrip, EveryFileDecodesBackToItsBytes)
{
    const std::vector<std::string> files = {
        random_bytes(1, 1),        random_bytes(31, 2),          random_bytes(32, 3),
        random_bytes(61, 4),       random_bytes(62, 5),          random_bytes(63, 6),
        random_bytes(8556, 7),     random_bytes(8557, 8),        random_bytes(2 * 8556, 9),
        random_bytes(20000, 10),   std::string(8556 + 62, '\xFF'), std::string(1000, '\0'),
        std::string("\r\n\x1A\r\n", 5),
    };
    for (const auto& bytes : files) {
        platform::FakeFileService service;
        service.offered["/offer/DATA.BIN"] = {bytes};
        platform::StringSink out;
        ASSERT_EQ(0, encode_file({"DATA.BIN", "/offer/DATA.BIN", "/out", "/offer/DATA.BIN"}, 8556, service, out, out))
            << bytes.size();
        EXPECT_EQ(bytes, decode_parts(service.placed)) << bytes.size();
    }
}

} // namespace
} // namespace sevenplus
