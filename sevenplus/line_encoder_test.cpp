#include "sevenplus/line_encoder.h"

#include "platform/fake/fake_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sevenplus {
namespace {

// The data lines as the input stream gives them: the end of the input is noted only by a read
// that runs into it, and a short last line is completed with zeros.

// The input stream over an in-memory file of `bytes`.
struct Input {
    explicit Input(std::string bytes)
    {
        files.offered["/in"] = {std::move(bytes)};
        file = std::move(*files.open_input("/in"));
        stream = std::make_unique<InputStream>(*file);
    }
    platform::FakeFileService files;
    std::unique_ptr<platform::InputFile> file;
    std::unique_ptr<InputStream> stream;
};

std::string encode(const std::string& bytes, std::uint16_t line_index)
{
    Input input(bytes);
    format::CodedLine line{};
    EXPECT_TRUE(encode_data_line(*input.stream, line_index, line));
    return std::string(format::line_text(line));
}

std::string counting_bytes()
{
    std::string bytes;
    for (int i = 0; i < 62; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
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
    format::CodedLine line{};
    EXPECT_TRUE(encode_data_line(*input.stream, 0, line));
    EXPECT_TRUE(encode_data_line(*input.stream, 1, line));
    EXPECT_FALSE(input.stream->at_end);
    EXPECT_TRUE(encode_data_line(*input.stream, 2, line));
    EXPECT_TRUE(input.stream->at_end);
    const format::CodedLine before = line;
    EXPECT_FALSE(encode_data_line(*input.stream, 3, line));
    EXPECT_EQ(before, line);

    Input exact(std::string(62, 'x'));
    EXPECT_TRUE(encode_data_line(*exact.stream, 0, line));
    EXPECT_FALSE(exact.stream->at_end);
    EXPECT_FALSE(encode_data_line(*exact.stream, 1, line)) << "no line of zeros after a full line";
    EXPECT_TRUE(exact.stream->at_end);
}

} // namespace
} // namespace sevenplus
