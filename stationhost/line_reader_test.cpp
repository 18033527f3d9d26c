/*
 * Checks line cutting through a table of inputs, each given as the pieces in which it arrives.
 * lines_of runs a case through a new reader and returns the lines as plain strings, which the test
 * compares with the expected list.
 */
#include "stationhost/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stationhost {
namespace {

std::vector<std::string> lines_of(const std::vector<std::string>& pieces, bool finished)
{
    // One reader takes all the pieces, so a CR at the end of one is still remembered when the next
    // begins.
    LineReader reader;
    for (const auto& piece : pieces) {
        feed(reader, piece);
    }
    // Without this call an unended line stays in the reader: "abc" gives no lines.
    if (finished) {
        finish(reader);
    }
    std::vector<std::string> lines;
    while (auto line = take_line(reader)) {
        // The prefix puts the flag into the string, so one comparison covers both text and flag.
        lines.push_back(line->overlong ? "overlong:" + line->text : line->text);
    }
    return lines;
}

TEST(LineReader, LinesEndAtCrLfCrLfOrCrNulOnce)
{
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        bool finished;
        std::vector<std::string> lines;
    };
    // Exactly at the limit: a CR after it gives a normal line, while one more byte marks it
    // overlong.
    const std::string longest(line_length_max, 'x');
    // Strings with a NUL inside are built with an explicit length, since construction from a bare
    // literal would stop at the first NUL.
    const std::vector<Case> cases = {
        {"CR", {"a\rb\r"}, false, {"a", "b"}},
        {"LF", {"a\nb\n"}, false, {"a", "b"}},
        {"CR LF counts once", {"a\r\nb\r\n"}, false, {"a", "b"}},
        {"CR LF split over two pieces", {"a\r", "\nb\r"}, false, {"a", "b"}},
        {"LF CR is two ends", {"a\n\rb\r"}, false, {"a", "", "b"}},
        {"CR CR is an empty line", {"a\r\r"}, false, {"a", ""}},
        {"a line in pieces", {"ab", "c", "d\r"}, false, {"abcd"}},
        {"no end yet", {"abc"}, false, {}},
        {"the end of the input ends it", {"a\rbc"}, true, {"a", "bc"}},
        {"nothing after the last end", {"a\r"}, true, {"a"}},
        {"255 bytes fit", {longest + "\r"}, false, {longest}},
        {"256 bytes are overlong, the rest of the line is dropped",
         {longest, "yz\rnext\r"},
         false,
         {"overlong:" + longest, "next"}},
        {"NUL is kept for the refusal", {std::string("a\0b\r", 4)}, false, {std::string("a\0b", 3)}},
        // Telnet's line end: the NUL after a CR belongs to it, also in the next piece.
        {"CR NUL counts once", {std::string("a\r\0b\r\0", 6)}, false, {"a", "b"}},
        {"CR NUL split over two pieces", {"a\r", std::string("\0b\r", 3)}, false, {"a", "b"}},
        {"a NUL not after a CR stays", {std::string("a\r\n\0b\r", 6)}, false, {"a", std::string("\0b", 2)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lines, lines_of(c.pieces, c.finished)) << c.what;
    }
}

} // namespace
} // namespace stationhost
