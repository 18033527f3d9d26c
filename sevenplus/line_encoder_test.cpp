#include "sevenplus/line_encoder.h"
#include "sevenplus/tables.h"

#include "platform/fake/fake_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace sevenplus {
namespace {

std::string from_hex(const std::string& hex)
{
    std::istringstream in(hex);
    std::string bytes;
    for (unsigned byte; in >> std::hex >> byte;) {
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// The input stream over an in-memory file of `bytes`.
struct Input {
    explicit Input(std::string bytes)
    {
        files.offered["/in"] = {std::move(bytes)};
        file = files.open_input("/in").file;
        stream = std::make_unique<InputStream>(*file);
    }
    platform::FakeFileService files;
    std::unique_ptr<platform::InputFile> file;
    std::unique_ptr<InputStream> stream;
};

std::string encode(const std::string& bytes, std::uint16_t line_index)
{
    Input input(bytes);
    CodedLine line{};
    EXPECT_TRUE(encode_data_line(*input.stream, line_index, line));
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
    EXPECT_EQ(std::string(64, '\x21') + from_hex("D9 37 21 F0 3E"), encode(std::string(62, '\0'), 0));
}

TEST(DataLine, CountingBytesWithLineIndex5)
{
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

TEST(DataLine, ShortInputIsCompletedWithZeros)
{
    for (const std::size_t length : {1u, 30u, 31u, 32u, 61u}) {
        const std::string bytes = counting_bytes().substr(0, length);
        std::string padded = bytes + std::string(62 - length, '\0');
        EXPECT_EQ(encode(padded, 3), encode(bytes, 3)) << length << " bytes";
    }
}

TEST(DataLine, EndOfInputIsNotedOnlyByAReadThatRunsIntoIt)
{
    Input input(std::string(124, 'x') + "y");
    CodedLine line{};
    EXPECT_TRUE(encode_data_line(*input.stream, 0, line));
    EXPECT_TRUE(encode_data_line(*input.stream, 1, line));
    EXPECT_FALSE(input.stream->at_end);
    EXPECT_TRUE(encode_data_line(*input.stream, 2, line));
    EXPECT_TRUE(input.stream->at_end);
    const CodedLine before = line;
    EXPECT_FALSE(encode_data_line(*input.stream, 3, line));
    EXPECT_EQ(before, line);

    Input exact(std::string(62, 'x'));
    EXPECT_TRUE(encode_data_line(*exact.stream, 0, line));
    EXPECT_FALSE(exact.stream->at_end);
    EXPECT_FALSE(encode_data_line(*exact.stream, 1, line)) << "no line of zeros after a full line";
    EXPECT_TRUE(exact.stream->at_end);
}

TEST(DataLine, EverySymbolPassesATextFile)
{
    std::string bytes;
    for (int i = 0; i < 62 * 64; ++i) {
        bytes += static_cast<char>((i * 37 + i / 62) & 0xFF);
    }
    Input input(bytes);
    CodedLine line{};
    for (std::uint16_t index = 0; encode_data_line(*input.stream, index, line); ++index) {
        for (const char c : line) {
            EXPECT_NE(symbol_table.end(), std::find(symbol_table.begin(), symbol_table.end(), static_cast<unsigned char>(c)));
        }
    }
}

TEST(FramingLine, BlankStopLineIsSealed)
{
    CodedLine line{};
    const std::string blank = std::string(62, ' ') + "\xB0\xB1\xB2\xDB";
    std::copy(blank.begin(), blank.end(), line.begin());
    EXPECT_EQ(0x62DB, crc_of(blank));
    seal_framing_line(line);
    EXPECT_EQ(blank + from_hex("45 28 8F"), std::string(line_text(line)));
}

TEST(FramingLine, CheckSymbolFollowsTheFirstMarker)
{
    CodedLine line{};
    line.fill(' ');
    const std::string start = "AB\xB0\xB1Z";
    std::copy(start.begin(), start.end(), line.begin());
    seal_check_symbol(line);
    EXPECT_EQ(static_cast<char>(symbol_table[crc_of(start + " ") % 216]), line[6]);

    CodedLine unmarked{};
    unmarked.fill(' ');
    const CodedLine before = unmarked;
    seal_check_symbol(unmarked);
    EXPECT_EQ(before, unmarked);
}

} // namespace
} // namespace sevenplus
