/*
 * Checks when buffered bytes reach the file, in what order, and what happens after a failed write.
 * The recorder is passed as an lvalue, so one object collects the pieces across all calls of a
 * test.
 */
#include "platform/write_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

// Records every piece handed to the file; fails the writes from `failing_write` on.
struct Pieces {
    bool operator()(std::string_view piece)
    {
        // An empty piece arrives when nothing is buffered at a flush or before an oversized piece;
        // it is left out of the record.
        if (!piece.empty()) {
            written.emplace_back(piece);
        }
        return written.size() < failing_write;
    }
    std::vector<std::string> written;
    std::size_t failing_write = SIZE_MAX;
};

TEST(WriteBuffer, HoldsExactlyTheSizeItWasGiven)
{
    // A size that the string's own capacity would round up (the small-string buffer holds 15).
    WriteBuffer buffer(8);
    Pieces file;
    for (const char c : std::string("abcdefghijklmnopqrst")) {
        EXPECT_TRUE(buffer.add(std::string_view(&c, 1), file));
    }
    EXPECT_TRUE(buffer.flush(file));
    EXPECT_EQ((std::vector<std::string>{"abcdefgh", "ijklmnop", "qrst"}), file.written);
}

TEST(WriteBuffer, GathersWhatFitsAndPassesALargerPieceStraightThrough)
{
    WriteBuffer buffer(8);
    Pieces file;
    EXPECT_TRUE(buffer.add("abc", file));
    EXPECT_TRUE(buffer.add("defgh", file));
    EXPECT_EQ(std::vector<std::string>{}, file.written) << "8 bytes fit a buffer of 8";
    EXPECT_TRUE(buffer.add("i", file));
    // 1 + 10 is over 8, so the held "i" goes out first and the ten bytes follow directly, which
    // keeps the order.
    EXPECT_TRUE(buffer.add("0123456789", file));
    EXPECT_TRUE(buffer.add("xy", file));
    EXPECT_TRUE(buffer.flush(file));
    EXPECT_EQ((std::vector<std::string>{"abcdefgh", "i", "0123456789", "xy"}), file.written);
}

TEST(WriteBuffer, OnceAWriteFailedEveryLaterOneFails)
{
    WriteBuffer buffer(4);
    Pieces file;
    file.failing_write = 1;
    EXPECT_TRUE(buffer.add("abc", file));
    // 3 + 4 is over 4, so "abc" goes out and its write fails; "defg" is dropped, and later calls
    // never reach the recorder.
    EXPECT_FALSE(buffer.add("defg", file));
    EXPECT_FALSE(buffer.add("h", file));
    EXPECT_FALSE(buffer.flush(file));
    EXPECT_EQ(std::vector<std::string>{"abc"}, file.written);
}

} // namespace
} // namespace platform
