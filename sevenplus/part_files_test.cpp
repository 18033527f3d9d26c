/*
 * Runs encode_file against an in-memory file service and compares the part files, messages and
 * exit codes with expected ones. The fixture's encode offers some bytes under a name and makes the
 * run; header, stop and data_lines build the expected text. Framing lines are spelled out and then
 * sealed by the format code, and data lines come from encode_data_line itself, so these tests
 * settle where lines stand, not how a data line is coded. Files and output collect across runs, so
 * a test with several runs clears what it checks again.
 */
#include "sevenplus/line_encoder.h"
#include "sevenplus/part_files.h"

#include "platform/fake/fake_files.h"
#include "tests/support/crlf_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sevenplus {
namespace {

using format::CodedLine;
using format::line_text;
using format::seal_framing_line;

// Deterministic bytes with every value and no period of 62.
std::string pattern_bytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // 7 is odd, so i * 7 passes through all 256 byte values; the i / 251 term shifts the
        // sequence by one every 251 bytes, so that it does not simply repeat after 256.
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Blanks first, then the text, then the seal, which has to be made over the finished text. The
// text must fit into the line.
std::string sealed(const std::string& framing_text)
{
    CodedLine line{};
    line.fill(' ');
    std::copy(framing_text.begin(), framing_text.end(), line.begin());
    seal_framing_line(line);
    return std::string(line_text(line)) + "\r\n";
}

// The text has to fill columns 0 to 61 exactly, since the marker follows it directly at column 62.
std::string header(const std::string& text)
{
    return sealed(text + "\xB0\xB1\xB2\xDB");
}

// Pads to column 62 so that the marker stands where a header has it. With more than 62 characters
// the difference would wrap around.
std::string stop(const std::string& text)
{
    return sealed(text + std::string(62 - text.size(), ' ') + "\xB0\xB1\xB2\xDB");
}

// The data lines of `count` lines of `bytes` from `first` on, the last completed with zeros.
std::string data_lines(const std::string& bytes, std::size_t first, std::size_t count)
{
    platform::FakeFileService files;
    files.offered["/lines"] = {bytes.substr(first, count * 62)};
    const auto file = std::move(*files.open_input("/lines"));
    InputStream input(*file);
    std::string lines;
    CodedLine line{};
    // Indexes start at 0, so the lines match a part file only when `first` is the start of a part.
    for (std::uint16_t index = 0; index < count; ++index) {
        EXPECT_TRUE(encode_data_line(input, index, line));
        lines += std::string(line_text(line)) + "\r\n";
    }
    return lines;
}

class PartFiles : public ::testing::Test {
protected:
    // The default block is 138 lines of 62 bytes.
    int encode(const std::string& name, const std::string& bytes, std::uint64_t block_size = 8556)
    {
        run = {name, "/offer/" + name, "/out", "/offer/" + name, "/offer"};
        files.offered["/offer/" + name] = {bytes, stamp};
        const int code = encode_file(run, block_size, files, out, operator_log);
        // Holds for failed runs too: a part file given up halfway must not stay open.
        EXPECT_EQ(0, files.open_outputs);
        return code;
    }
    std::vector<std::string> placed_names() const
    {
        std::vector<std::string> names;
        for (const auto& [path, bytes] : files.placed) {
            names.push_back(path);
        }
        return names;
    }

    // Goes into the offered file when encode is called, so a test has to set it before.
    std::optional<std::uint32_t> stamp = 0x19646000;
    RunSettings run;
    platform::FakeFileService files;
    platform::StringSink out;
    platform::StringSink operator_log;
};

TEST_F(PartFiles, AThousandByteTextIsOnePart)
{
    const std::string text = pattern_bytes(1000);
    ASSERT_EQ(0, encode("README.TXT", text));
    EXPECT_EQ(std::vector<std::string>{"/out/readme.7pl"}, placed_names());
    // 1000 bytes are 16 full lines and 8 bytes, so 17 lines: 011 in hexadecimal, and 0440 is 17
    // times 64. A single part has no read command after its stop line.
    EXPECT_EQ(header(" go_7+. 001 of 001 README.TXT   0001000 0440 011 (7PLUS v2.0) ") + data_lines(text, 0, 17)
                  + stop(" stop_7+. (README.7PL) [19646000]"),
              files.placed["/out/readme.7pl"]);
    // The first read command has two spaces before the name; the ones inside part files have one.
    EXPECT_EQ("1 Part(s) of README prepared for transmit!\r\n"
              "Starting transmit ....\r\n"
              "//E //Read  README.7PL\r\n",
              out.text);
}

TEST_F(PartFiles, TwentyThousandBytesAreThreeParts)
{
    const std::string bytes = pattern_bytes(20000);
    ASSERT_EQ(0, encode("TEST.BIN", bytes));
    EXPECT_EQ((std::vector<std::string>{"/out/test.p01", "/out/test.p02", "/out/test.p03"}), placed_names());
    EXPECT_EQ(header(" go_7+. 001 of 003 TEST.BIN     0020000 2280 08A (7PLUS v2.0) ") + data_lines(bytes, 0, 138)
                  + stop(" stop_7+. (TEST.P01/03) [19646000]") + "\r\n//E //Read TEST.P02\r\n",
              files.placed["/out/test.p01"]);
    EXPECT_EQ(header(" go_7+. 002 of 003 TEST.BIN     0020000 2280 08A (7PLUS v2.0) ") + data_lines(bytes, 8556, 138)
                  + stop(" stop_7+. (TEST.P02/03) [19646000]") + "\r\n//E //Read TEST.P03\r\n",
              files.placed["/out/test.p02"]);
    // After two parts of 8556 bytes 2888 are left, which need 47 lines: 47 times 64 is 0BC0 in
    // hexadecimal. The field after it still gives the 138 lines of a full part, 08A.
    EXPECT_EQ(header(" go_7+. 003 of 003 TEST.BIN     0020000 0BC0 08A (7PLUS v2.0) ") + data_lines(bytes, 17112, 47)
                  + stop(" stop_7+. (TEST.P03/03) [19646000]"),
              files.placed["/out/test.p03"]);
    EXPECT_EQ("3 Part(s) of TEST prepared for transmit!\r\n"
              "Starting transmit ....\r\n"
              "//E //Read  TEST.P01\r\n",
              out.text);
}

TEST_F(PartFiles, PartBoundaries)
{
    struct Case {
        std::size_t length;
        std::size_t parts;
        std::size_t last_part_lines;
        const char* last_lines_field; // columns 40 to 43 of the last header
    };
    // Lengths on a boundary and just past it, for lines (62 and 63) and for parts (8556 and 8557),
    // up to the largest count of parts.
    const Case cases[] = {
        {1, 1, 1, "0040"},
        {62, 1, 1, "0040"},
        {63, 1, 2, "0080"},
        {8556, 1, 138, "2280"},
        {8557, 2, 1, "0040"},
        {2 * 8556, 2, 138, "2280"},
        {2 * 8556 + 62, 3, 1, "0040"},
        {255 * 8556, 255, 138, "2280"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        files = {};
        out.text.clear();
        const std::string bytes = pattern_bytes(c.length);
        ASSERT_EQ(0, encode("DATA.BIN", bytes));
        ASSERT_EQ(c.parts, files.placed.size());
        // Part numbers in names are two hexadecimal digits, so 255 is ff; the other counts here
        // are below 10 and need just a zero in front.
        const std::string last_path = c.parts == 1     ? "/out/data.7pl"
                                      : c.parts == 255 ? "/out/data.pff"
                                                       : "/out/data.p0" + std::to_string(c.parts);
        const auto lines = test_support::split_crlf_lines(files.placed[last_path]);
        ASSERT_EQ(c.last_part_lines + 2, lines.size()) << "header, data lines, stop line";
        EXPECT_EQ(c.last_lines_field, lines.front().substr(40, 4));
        const std::size_t last_start = (c.parts - 1) * 8556;
        // A line is 71 bytes with its CR LF, so the data lines start at 71, right behind the
        // header.
        EXPECT_EQ(data_lines(bytes, last_start, c.last_part_lines),
                  files.placed[last_path].substr(71, c.last_part_lines * 71));
    }
}

TEST_F(PartFiles, TheLastPartOfTheLargestFileIsAnnouncedAsPFF)
{
    ASSERT_EQ(0, encode("BIG.BIN", pattern_bytes(255 * 8556)));
    const std::string& before_last = files.placed["/out/big.pfe"];
    EXPECT_EQ("\r\n//E //Read BIG.PFF\r\n", before_last.substr(before_last.size() - 22));
    // The header counts parts in decimal, the names and the stop line in hexadecimal.
    EXPECT_EQ(" go_7+. 255 of 255 BIG.BIN      2181780 2280 08A (7PLUS v2.0) ",
              files.placed["/out/big.pff"].substr(0, 62));
    EXPECT_EQ(" stop_7+. (BIG.PFF/FF) [19646000]",
              test_support::split_crlf_lines(files.placed["/out/big.pff"]).back().substr(0, 33));
}

TEST_F(PartFiles, MoreThan255PartsAreRefused)
{
    // One byte more needs a part 256. The refusal comes before the output directory is opened, so
    // nothing is created.
    EXPECT_EQ(8, encode("BIG.BIN", pattern_bytes(255 * 8556 + 1)));
    EXPECT_EQ("\aNot more than 255 parts allowed.\r\nChoose different blocksize. Break.\r\n", out.text);
    EXPECT_TRUE(files.created.empty());
}

TEST_F(PartFiles, ABlockSizeOtherThanTheDriversSplitsAccordingly)
{
    const std::string bytes = pattern_bytes(300);
    // Blocks of two lines split 300 bytes into 124, 124 and 52, so the last part has one line and
    // starts at byte 248.
    ASSERT_EQ(0, encode("SMALL.BIN", bytes, 124));
    ASSERT_EQ(3u, files.placed.size());
    EXPECT_EQ(header(" go_7+. 001 of 003 SMALL.BIN    0000300 0080 002 (7PLUS v2.0) ") + data_lines(bytes, 0, 2)
                  + stop(" stop_7+. (SMALL.P01/03) [19646000]") + "\r\n//E //Read SMALL.P02\r\n",
              files.placed["/out/small.p01"]);
    EXPECT_EQ(header(" go_7+. 003 of 003 SMALL.BIN    0000300 0040 002 (7PLUS v2.0) ") + data_lines(bytes, 248, 1)
                  + stop(" stop_7+. (SMALL.P03/03) [19646000]"),
              files.placed["/out/small.p03"]);
}

TEST(PartNames, FromTheRequestedName)
{
    struct Case {
        const char* requested;
        const char* base_name;
        const char* header_name;
        const char* short_name;
    };
    // Bytes above 127 are cleaned as if their top bit were clear: 0xC1 becomes 'A', while 0x8D
    // would be a control character and is dropped. An extension with nothing left takes its dot
    // along, as in (X)@~.+, and the short name keeps what was typed, apart from upper-casing.
    const Case cases[] = {
        {"file.txt", "file", "FILE.TXT", "FILE"},
        {"A&B.TXT", "ab", "AB.TXT", "A&B"},
        {"README", "readme", "README", "README"},
        {"(X)@~.+", "x", "X", "(X)@~"},
        {"\xC1\xE2.\xF8\xF4\xF4", "Ab", "AB.XTT", "\xC1\xE2"},
        {"\x8D\x8AX.\x9A", "x", "X", "\x8D\x8AX"},
        {"&.TXT", "", ".TXT", "&"},
    };
    for (const auto& c : cases) {
        const auto names = part_names({c.requested, std::string("/offer/") + c.requested, "/out"});
        EXPECT_EQ(c.base_name, names.base_name) << c.requested;
        EXPECT_EQ(c.header_name, names.header_name) << c.requested;
        EXPECT_EQ(c.short_name, names.short_name) << c.requested;
    }
}

TEST_F(PartFiles, DroppedCharactersAreGoneFromFileNamesAndHeaderOnly)
{
    const std::string bytes = pattern_bytes(9000);
    ASSERT_EQ(0, encode("A&B.TXT", bytes));
    EXPECT_EQ((std::vector<std::string>{"/out/ab.p01", "/out/ab.p02"}), placed_names());
    EXPECT_EQ(header(" go_7+. 001 of 002 AB.TXT       0009000 2280 08A (7PLUS v2.0) ") + data_lines(bytes, 0, 138)
                  + stop(" stop_7+. (A&B.P01/02) [19646000]") + "\r\n//E //Read A&B.P02\r\n",
              files.placed["/out/ab.p01"]);
    EXPECT_EQ("2 Part(s) of A&B prepared for transmit!\r\nStarting transmit ....\r\n//E //Read  A&B.P01\r\n", out.text);
}

TEST_F(PartFiles, AMarkerPairInTheNameDoesNotMoveTheStopLineSeal)
{
    const std::string bytes = pattern_bytes(100);
    ASSERT_EQ(0, encode("\xB0\xB1.TXT", bytes));
    const std::string part = files.placed["/out/01.7pl"];
    // The typed name is itself the start of the marker. In the stop line its second byte gives way
    // to '?', so the first such pair is the real marker at column 62.
    const std::string stop_line = stop(" stop_7+. (\xB0?.7PL) [19646000]");
    EXPECT_EQ(stop_line, part.substr(part.size() - stop_line.size()));
    EXPECT_EQ(62u, stop_line.find("\xB0\xB1"));
    EXPECT_EQ("1 Part(s) of \xB0\xB1 prepared for transmit!\r\nStarting transmit ....\r\n//E //Read  \xB0\xB1.7PL\r\n",
              out.text);
}

TEST_F(PartFiles, TheStampIsDateThenTimeWithoutLeadingZeros)
{
    struct Case {
        std::optional<std::uint32_t> stamp;
        const char* shown;
        const char* message;
    };
    // Without a stamp the run still succeeds: it prints a message and the stop line carries 0.
    const Case cases[] = {
        {0x19646000, "[19646000]", ""},
        {0x00210000, "[210000]", ""},
        {0x00000001, "[1]", ""},
        {std::nullopt, "[0]", "\a\r\nCan't get file's timestamp!\r\n"},
    };
    for (const auto& c : cases) {
        files = {};
        out.text.clear();
        stamp = c.stamp;
        ASSERT_EQ(0, encode("X.BIN", "x"));
        // One byte makes a header and one data line, so the stop line starts after two lines of 71
        // bytes.
        EXPECT_EQ(stop(std::string(" stop_7+. (X.7PL) ") + c.shown), files.placed["/out/x.7pl"].substr(2 * 71));
        EXPECT_EQ(std::string(c.message)
                      + "1 Part(s) of X prepared for transmit!\r\nStarting transmit ....\r\n//E //Read  X.7PL\r\n",
                  out.text);
    }
}

TEST_F(PartFiles, AFileThatCannotBeOpenedOrIsEmptyWritesNothing)
{
    // Set up by hand, because encode would offer the file.
    run = {"GONE.TXT", "/offer/GONE.TXT", "/out", "/offer/GONE.TXT"};
    EXPECT_EQ(2, encode_file(run, 8556, files, out, operator_log));
    EXPECT_EQ("\a'/offer/GONE.TXT' not found. Break.\r\n", out.text);

    out.text.clear();
    EXPECT_EQ(2, encode("EMPTY.TXT", ""));
    EXPECT_EQ("\a'/offer/EMPTY.TXT' is empty: there is nothing to send. Break.\r\n", out.text);
    EXPECT_TRUE(files.created.empty());
}

TEST_F(PartFiles, NoOutputDirectoryWritesNothing)
{
    files.offered["/offer/TEST.BIN"] = {"data"};
    run = {"TEST.BIN", "/offer/TEST.BIN", std::nullopt, "/offer/TEST.BIN"};
    EXPECT_EQ(1, encode_file(run, 8556, files, out, operator_log));
    EXPECT_EQ("\aSERVOUTDIR is not set: there is no directory for the part files. Break.\r\n", out.text);
    EXPECT_TRUE(files.created.empty());
}

TEST_F(PartFiles, AnOutputDirectoryThatCannotServeWritesNothing)
{
    files.refuse_directory["/out"] = "Permission denied";
    EXPECT_EQ(1, encode("TEST.BIN", pattern_bytes(9000)));
    EXPECT_EQ("\a'/out/test.p01' can't be created. Break.\r\n", out.text);
    EXPECT_EQ("torven: cannot write into the output directory '/out': Permission denied\n", operator_log.text);

    files = {};
    out.text.clear();
    run = {"TEST.BIN", "/out/TEST.BIN", "/out", "/out/TEST.BIN", "/out"};
    files.offered["/out/TEST.BIN"] = {"data"};
    EXPECT_EQ(1, encode_file(run, 8556, files, out, operator_log));
    EXPECT_EQ("\aSERVOUTDIR is the offer directory: the part files cannot go there. Break.\r\n", out.text);
    EXPECT_TRUE(files.created.empty());
}

TEST_F(PartFiles, APartFileThatCannotBeCreatedOrPlacedStopsTheRun)
{
    files.refuse_create.insert("/out/test.p01");
    EXPECT_EQ(1, encode("TEST.BIN", pattern_bytes(9000)));
    EXPECT_EQ("\a'/out/test.p01' can't be created. Break.\r\n", out.text);
    EXPECT_TRUE(files.placed.empty());

    files = {};
    out.text.clear();
    // The first part is already in place when the second fails, and it stays.
    files.refuse_place.insert("/out/test.p02");
    EXPECT_EQ(1, encode("TEST.BIN", pattern_bytes(9000)));
    EXPECT_EQ("\a'/out/test.p02' can't be created. Break.\r\n", out.text);
    EXPECT_EQ(std::vector<std::string>{"/out/test.p01"}, placed_names());

    files = {};
    out.text.clear();
    // The cleaned name is empty; the message still shows the file name that would have come of it,
    // ending in 7pl because four bytes are one part.
    EXPECT_EQ(1, encode("&.TXT", "data"));
    EXPECT_EQ("\a'/out/.7pl' can't be created. Break.\r\n", out.text);
    EXPECT_TRUE(files.created.empty()) << "a name cleaned away to nothing is not created";
}

TEST_F(PartFiles, AWriteErrorKeepsTheEarlierPartsOnly)
{
    // Bytes of a full part: header, 138 data lines and stop line at 71 each, an empty line of 2
    // and a read command of 21.
    const std::size_t full_part = 140 * 71 + 2 + 21;
    // The budgets run out at once, within the first part, within the second, and one byte before
    // the second is complete.
    for (const std::size_t budget : {std::size_t{0}, std::size_t{500}, full_part + 71 * 100, 2 * full_part - 1}) {
        SCOPED_TRACE(budget);
        files = {};
        out.text.clear();
        files.write_budget = budget;
        EXPECT_EQ(1, encode("TEST.BIN", pattern_bytes(20000)));
        EXPECT_EQ("\r\n\aWrite error. Break.\r\n", out.text);
        EXPECT_EQ(budget < full_part ? 0u : 1u, files.placed.size());
    }
}

// Standard output that notes whether anything was printed while the run held an output
// directory: other runs into it wait meanwhile, and printing can block for as long as the
// remote station takes.
struct WatchedOutput final : platform::ByteSink {
    explicit WatchedOutput(const platform::FakeFileService& files) : files(files) {}
    bool write_bytes(std::string_view bytes) override
    {
        // Once set it stays set, so a print at the wrong time is not hidden by later ones.
        printed_while_held = printed_while_held || files.open_directories > 0;
        text.append(bytes);
        return true;
    }
    const platform::FakeFileService& files;
    bool printed_while_held = false;
    std::string text;
};

TEST_F(PartFiles, NothingIsPrintedWhileTheOutputDirectoryIsHeld)
{
    // One case for each outcome of write_parts: done, a part that cannot be placed, a failed
    // write.
    const struct {
        const char* refused_place;
        std::size_t write_budget;
        const char* last_line;
    } cases[] = {
        {"", SIZE_MAX, "//E //Read  TEST.P01\r\n"},
        {"/out/test.p02", SIZE_MAX, "can't be created. Break.\r\n"},
        {"", 500, "Write error. Break.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last_line);
        files = {};
        files.refuse_place.insert(c.refused_place);
        files.write_budget = c.write_budget;
        run = {"TEST.BIN", "/offer/TEST.BIN", "/out", "/offer/TEST.BIN", "/offer"};
        files.offered["/offer/TEST.BIN"] = {pattern_bytes(20000)};
        WatchedOutput watched(files);
        encode_file(run, 8556, files, watched, operator_log);
        // Makes sure that the expected end was printed; without output the next check would pass
        // by itself.
        EXPECT_TRUE(watched.text.ends_with(c.last_line)) << watched.text;
        EXPECT_FALSE(watched.printed_while_held);
        EXPECT_EQ(0, files.open_directories);
    }
}

} // namespace
} // namespace sevenplus
