/*
 * Exercises newline translation, printf formatting and stream closing, mostly against an in-memory
 * sink whose collected text is compared byte for byte. Real stdio streams appear where closing is
 * tested, since buffered write errors and exit codes need one. A sink that refuses everything
 * covers failure reporting.
 */
#include "platform/text_out.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(WriteText, EveryLineEndGoesOutAsCrLf)
{
    // The leading and doubled newlines make empty lines; the unterminated "two" must gain no line
    // end.
    StringSink sink;
    EXPECT_TRUE(write_text(sink, "\none\n\ntwo"));
    EXPECT_EQ("\r\none\r\n\r\ntwo", sink.text);
}

TEST(WriteText, LongTextsComeOutWhole)
{
    // Around and beyond the size in which the helper gathers its writes.
    for (const std::size_t length : {4093u, 4094u, 4095u, 4096u, 4097u, 10000u}) {
        const std::string line(length, 'x');
        StringSink sink;
        // The first line leaves 3 bytes in the 4096-byte chunk: 4093 more fill it exactly, 4094
        // force it out first, and 4097 exceed a whole chunk and go straight to the sink.
        EXPECT_TRUE(write_text(sink, "a\n" + line + "\n" + line + "\nz"));
        EXPECT_EQ("a\r\n" + line + "\r\n" + line + "\r\nz", sink.text) << length;
    }
    std::string lines;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        lines += std::string(static_cast<std::size_t>(i % 71), 'y') + "\n";
        expected += std::string(static_cast<std::size_t>(i % 71), 'y') + "\r\n";
    }
    StringSink sink;
    EXPECT_TRUE(write_text(sink, lines));
    EXPECT_EQ(expected, sink.text);
}

TEST(WriteText, KeepsZeroAndHighBytes)
{
    StringSink sink;
    // The explicit length keeps the bytes after the zero, where a plain literal would end.
    const std::string bytes("A\0\xB0\xDB\n", 5);
    EXPECT_TRUE(write_text(sink, bytes));
    EXPECT_EQ(std::string("A\0\xB0\xDB\r\n", 6), sink.text);
}

TEST(CloseOutput, AFailedWriteOrFlushIsOneLineAndExitCode74)
{
    std::FILE* fine = std::tmpfile();
    ASSERT_NE(nullptr, fine);
    FileSink kept(fine);
    StringSink errors;
    EXPECT_TRUE(print_text(kept, "report\n"));
    EXPECT_EQ(3, close_output(kept, "tool", 3, errors));
    EXPECT_EQ("", errors.text);

    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(nullptr, full);
    FileSink lost(full);
    // The result is not checked because these few bytes can wait in the stdio buffer and fail only
    // when close_output flushes.
    print_text(lost, "report\n");
    EXPECT_EQ(exit_output_error, close_output(lost, "tool", 0, errors));
    EXPECT_EQ("tool: write error on standard output: No space left on device\r\n", errors.text);
}

TEST(PrintText, FormatsShortAndLongLines)
{
    StringSink sink;
    EXPECT_TRUE(print_text(sink, "%03d of %03d\n", 1, 255));
    // With its brackets and newline this formats to 1005 characters, past the 256-byte stack
    // buffer, so the heap path runs.
    const std::string long_name(1000, 'X');
    EXPECT_TRUE(print_text(sink, ">>%s<<\n", long_name.c_str()));
    EXPECT_EQ("001 of 255\r\n>>" + long_name + "<<\r\n", sink.text);
}

struct FailingSink final : ByteSink {
    bool write_bytes(std::string_view) override { return false; }
};

TEST(WriteText, ReportsAFailedWrite)
{
    FailingSink sink;
    // Both texts fit in one chunk, so the failure comes from the final write after the loop.
    EXPECT_FALSE(write_text(sink, "line\n"));
    EXPECT_FALSE(write_text(sink, "no line end"));
}

} // namespace
} // namespace platform
