// partjoin's run over in-memory inputs and directories. The parts are the ones torven's encoder
// writes; parts no encoder writes (hostile names, values that do not fit) are composed here
// from the format, with checks that hold.
#include "partjoin/partjoin.h"

#include "partjoin/line_reader.h"
#include "platform/dos_rules.h"
#include "platform/fake/fake_byte_sources.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_whole_files.h"
#include "sevenplus/part_files.h"
#include "sevenplus_format/part_file.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/run_program.h"
#include "tests/support/sevenplus_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace partjoin {
namespace {

namespace format = sevenplus::format;
using platform::FakeWholeFiles;
using test_support::random_bytes;

// Packed the DOS way, date in the high half and time in the low: 0x58A1 is year 44 after 1980,
// month 5, day 1, and 0x645C is hour 12, minute 34 and 28 units of two seconds. Odd seconds cannot
// be held, so the seconds of a stamp are even.
constexpr std::uint32_t may_day = 0x58A1645C; // 2024-05-01 12:34:56
using Lines = std::vector<std::string>;

// torven's part files of `bytes` offered as `name`, in order.
std::vector<std::string> torven_parts(const std::string& name, const std::string& bytes, std::uint32_t stamp = may_day)
{
    // The encoder works on an in-memory file service, so the input goes in as an offered file and
    // the parts come out as placed ones. Nothing touches the disk.
    platform::FakeFileService files;
    files.offered["/offer/" + name] = {bytes, stamp};
    platform::StringSink out;
    // 8556 bytes a part is 138 data lines of 62 bytes. The tests' part counts follow from it:
    // 20000 bytes make 3 parts, and the last holds 2888 bytes in 47 lines.
    EXPECT_EQ(
        0, sevenplus::encode_file({name, "/offer/" + name, "/out", "/offer/" + name, "/offer"}, 8556, files, out, out));
    // The result keeps the iteration order of the placed files. Tests index into it and count on
    // parts[1] being part 2.
    std::vector<std::string> parts;
    for (const auto& [path, text] : files.placed) {
        parts.push_back(text);
    }
    return parts;
}

// Copies the split views into strings of their own, since callers pass temporaries and go on to
// edit, drop and reorder the lines.
Lines lines_of(const std::string& part)
{
    const auto views = test_support::split_crlf_lines(part);
    return {views.begin(), views.end()};
}

// Puts the line end after the last line too, so text appended to the result starts a line of its
// own. With the default line end it undoes lines_of.
std::string text_of(const Lines& lines, const std::string& line_end = "\r\n")
{
    std::string text;
    for (const auto& line : lines) {
        text += line + line_end;
    }
    return text;
}

// Adds no separator: torven's parts end in a line end already, so the next header starts on a
// fresh line.
std::string concatenated(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts) {
        text += part;
    }
    return text;
}

// A part composed from the format: its header, the data lines of `bytes`, its stop line.
std::string composed_part(const format::HeaderLine& header, const std::string& bytes, const format::StopLine& stop)
{
    Lines lines;
    format::CodedLine line{};
    format::compose_header_line(line, header);
    lines.emplace_back(format::line_text(line));
    for (std::size_t offset = 0; offset < bytes.size(); offset += 62) {
        // Zeroed afresh for each line, so a short last block is padded with zeros and not with
        // bytes of the line before.
        format::LineBytes block{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    std::min<std::size_t>(62, bytes.size() - offset), block.begin());
        format::encode_data_line(block, static_cast<std::uint16_t>(offset / 62), line);
        lines.emplace_back(format::line_text(line));
    }
    // The stop line is the caller's own and is not derived from the header, which lets a test
    // compose a part whose two framing lines tell different things.
    format::compose_stop_line(line, stop);
    lines.emplace_back(format::line_text(line));
    return text_of(lines);
}

// Drives partjoin::run without a disk or a terminal. GoogleTest builds a new fixture for each
// test, but within one test the inputs and the written files stay from run to run, so a test that
// joins the same name again has to clear outputs.files or pass --force.
class Join : public ::testing::Test {
protected:
    int run(std::vector<std::string> args)
    {
        // Only the two texts are reset, so each assertion sees the report of the latest run alone.
        out.text.clear();
        errors.text.clear();
        // The views point into args, which is held by value and so outlives the call.
        const std::vector<std::string_view> views(args.begin(), args.end());
        return partjoin::run(views, {inputs, outputs}, out, errors);
    }
    // Runs on one capture given as a file.
    int join(const std::string& capture, std::vector<std::string> options = {})
    {
        // Replaces the capture of an earlier call. The name goes behind the options, as a user
        // would type it.
        inputs.files["capture"] = {capture};
        options.push_back("capture");
        return run(options);
    }
    // Lists whatever the fake directory holds, files a test put there beforehand included. An
    // empty list therefore shows that a run wrote nothing only where the test started from an
    // empty directory.
    std::vector<std::string> written() const
    {
        std::vector<std::string> names;
        for (const auto& [path, file] : outputs.files) {
            names.push_back(path);
        }
        return names;
    }

    // What a test sets here (file contents, read failures, chunk size) and the record of opened
    // inputs last for the whole test. A check on `opened` after several runs needs it cleared
    // first.
    platform::FakeByteSources inputs;
    FakeWholeFiles outputs;
    platform::StringSink out;
    platform::StringSink errors;
};

// Sizes on both sides of each boundary: a line holds 62 bytes, a part 8556, and a file at most 255
// parts. A wrong rounding would show as a wrong part count or as padding left at the end of the
// file.
TEST_F(Join, EveryFileSizeAtTheEdgesJoinsBackWithItsDate)
{
    struct Case {
        std::size_t length;
        const char* report;
    };
    // The first case also holds the report to the singular, "1 byte in 1 part". The last is the
    // longest file there can be: 255 * 8556 = 2181780 bytes.
    const Case cases[] = {
        {1, "DATA.BIN: complete, 1 byte in 1 part, written to data.bin\r\n"},
        {61, "DATA.BIN: complete, 61 bytes in 1 part, written to data.bin\r\n"},
        {62, "DATA.BIN: complete, 62 bytes in 1 part, written to data.bin\r\n"},
        {63, "DATA.BIN: complete, 63 bytes in 1 part, written to data.bin\r\n"},
        {8556, "DATA.BIN: complete, 8556 bytes in 1 part, written to data.bin\r\n"},
        {8557, "DATA.BIN: complete, 8557 bytes in 2 parts, written to data.bin\r\n"},
        {255 * 8556, "DATA.BIN: complete, 2181780 bytes in 255 parts, written to data.bin\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Each case writes the same data.bin. Left in place, the file of the case before would
        // make this run refuse to write, as it is not given --force.
        outputs.files.clear();
        const std::string bytes = random_bytes(c.length, static_cast<unsigned>(c.length));
        EXPECT_EQ(0, join(concatenated(torven_parts("DATA.BIN", bytes))));
        EXPECT_EQ(c.report, out.text);
        // Compares bytes and date together. The name is the header's in lower case, and the
        // directory is the current one because no -d was given.
        EXPECT_EQ(FakeWholeFiles::File({bytes, may_day}), outputs.files["./data.bin"]);
        EXPECT_EQ("", errors.text);
    }
}

// A capture holds what the terminal saw, so the parts have to be found between greetings, status
// lines and blanks. "\r\r\n" stands for a line end that was translated twice, which must not pass
// for lost or extra lines.
TEST_F(Join, CapturesWithAnyLineEndAndTextAroundTheParts)
{
    const std::string bytes = random_bytes(20000, 1);
    const auto parts = torven_parts("TEST.BIN", bytes);
    for (const std::string line_end : {"\r\n", "\r", "\n", "\r\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(line_end));
        Lines capture{"*** Connected to NOCALL-7", "", "NOCALL station host: //Help lists the commands."};
        for (const auto& part : parts) {
            auto lines = lines_of(part);
            // A terminal that pads every line with blanks.
            lines.front() += "   ";
            capture.insert(capture.end(), lines.begin(), lines.end());
            // The bytes above 0x7F are ordinary text here. They must neither be taken for a coded
            // line nor spoil the part before or after them.
            capture.push_back("*** a status line between the parts \xE4\xF6\xFC");
        }
        capture.push_back("73 de NOCALL, goodbye.");
        inputs.chunk = 7; // lines and line ends cross the reader's buffer
        outputs.files.clear();
        // Foreign text stands before the first header and, without a line end, behind the last
        // line, so the start and the end of the stream are covered as well.
        EXPECT_EQ(0, join("last line without an end" + line_end + text_of(capture, line_end) + "no end"));
        EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", out.text);
        EXPECT_EQ(bytes, outputs.files["./test.bin"].bytes);
    }
}

// Every part names its file and its number, so order must not matter, and a second copy that
// agrees with the first must change nothing.
TEST_F(Join, PartsInAnyOrderMixedWithAnotherFilesAndTwice)
{
    const std::string test = random_bytes(20000, 2);
    const std::string other = random_bytes(9000, 3);
    const auto test_parts = torven_parts("TEST.BIN", test);
    const auto other_parts = torven_parts("OTHER.DAT", other);
    const std::string capture =
        other_parts[1] + test_parts[2] + test_parts[1] + other_parts[1] + test_parts[0] + other_parts[0];
    EXPECT_EQ(0, join(capture));
    // Files are reported in the order in which the capture first names them. OTHER.DAT leads
    // because its part 2 opens the capture, though its part 1 comes last.
    EXPECT_EQ("OTHER.DAT: complete, 9000 bytes in 2 parts, written to other.dat\r\n"
              "TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n",
              out.text);
    EXPECT_EQ(test, outputs.files["./test.bin"].bytes);
    EXPECT_EQ(other, outputs.files["./other.dat"].bytes);
}

// The report has to name the exact lines, and the //Read commands exactly the parts that are not
// whole. One bad line is enough to keep the whole file from being written.
TEST_F(Join, DamageIsReportedByPartAndLineWithTheCommandsToFetchItAgain)
{
    const auto parts = torven_parts("TEST.BIN", random_bytes(20000, 4));
    const auto damaged = [&](std::size_t part, std::vector<std::size_t> hit) {
        auto lines = lines_of(parts[part]);
        for (const std::size_t line : hit) {
            // Two candidate symbols make sure the line really changes, even where it already held
            // the one put in first.
            lines[line][10] = lines[line][10] == '!' ? '#' : '!';
        }
        return text_of(lines);
    };
    // Takes out `count` lines from index `first` on. The lines behind keep the numbers coded in
    // them, so the gap shows as missing lines and not as a shift.
    const auto without = [&](std::size_t part, std::size_t first, std::size_t count) {
        auto lines = lines_of(parts[part]);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                    lines.begin() + static_cast<std::ptrdiff_t>(first + count));
        return text_of(lines);
    };
    struct Case {
        std::string capture;
        std::string report;
    };
    const std::string whole = "TEST.BIN: incomplete, 20000 bytes in 3 parts: ";
    const Case cases[] = {
        {parts[0] + damaged(1, {5}) + parts[2],
         whole + "part 2 line 5 damaged; nothing written\r\n//Read TEST.P02\r\n"},
        {parts[0] + without(1, 130, 1) + parts[2],
         whole + "part 2 line 130 missing; nothing written\r\n//Read TEST.P02\r\n"},
        {parts[0] + parts[1], whole + "part 3 missing; nothing written\r\n//Read TEST.P03\r\n"},
        {parts[2] + parts[0].substr(0, 71 * 100),
         whole
             + "part 1 came without its stop line, part 2 missing; nothing written\r\n"
               "//Read TEST.P01\r\n//Read TEST.P02\r\n"},
        {damaged(0, {1, 3, 4, 5, 138}) + damaged(1, {0}) + without(2, 47, 1),
         whole
             + "part 1 lines 1, 3-5, 138 damaged, part 2 missing, part 3 line 47 missing; nothing written (//RUN "
               "TORVEN TEST.BIN fetches the whole file again: shorter than 3 reads)\r\n"
               "//Read TEST.P01\r\n//Read TEST.P02\r\n//Read TEST.P03\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(1, join(c.capture));
        EXPECT_EQ(c.report, out.text);
        EXPECT_EQ(std::vector<std::string>{}, written());
    }
}

// Good lines are gathered over all copies of a part, so two bad copies can make one whole part as
// long as no line is bad in both.
TEST_F(Join, TwoCopiesDamagedInDifferentLinesJoinWhole)
{
    const std::string bytes = random_bytes(20000, 5);
    const auto parts = torven_parts("TEST.BIN", bytes);
    auto first = lines_of(parts[1]);
    auto second = first;
    first[7] = first[7].substr(0, 40);
    second.erase(second.begin() + 90);
    second[100][3] = '\x7F';
    EXPECT_EQ(0, join(parts[0] + text_of(first) + parts[2] + text_of(second)));
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", out.text);
    EXPECT_EQ(bytes, outputs.files["./test.bin"].bytes);
}

// The name comes from the remote side and becomes a file name here, so path separators, drive
// letters, control characters, a base longer than 8 characters, an empty name and DOS device names
// are all turned down. A device name counts with an extension, as in CON.TXT, and in lower case.
TEST_F(Join, ANameThatIsNoPlain83NameIsRefused)
{
    for (const std::string name : {"../X", "//Q", "A/B.TXT", "LONGNAME1.TX", "C:X.TXT", "TAB\tX.TXT", "CON.TXT", "lpt1",
                                   "COM0.TXT", "lpt0", "clock$", "COM\xC2\xB9", ""}) {
        // The part is whole and its checks hold: 100 bytes in 2 lines. The name alone is the
        // reason for the refusal.
        const std::string part = composed_part({1, 1, name, 100, 2, 2}, random_bytes(100, 6), {"X", 1, 1, may_day});
        EXPECT_EQ(1, join(part)) << name;
        // The report shows the refused name in printable form: the tab becomes a question mark,
        // and an empty name is spelled out so that the quotes are not left bare.
        const std::string shown = name.empty()           ? "(no name)"
                                  : name == "TAB\tX.TXT" ? "TAB?X.TXT"
                                                         : platform::dos::printable(name);
        EXPECT_EQ("\"" + shown + "\": refused: not a plain 8.3 name; nothing written\r\n", out.text);
        EXPECT_EQ(std::vector<std::string>{}, written());
    }
}

// The parts joined well, so the report still says complete and the exit code is 2, not the 1 of a
// capture that lacks something. Fetching the parts again would not help.
TEST_F(Join, AnExistingFileIsReplacedOnlyWithForce)
{
    const std::string bytes = random_bytes(1000, 7);
    const std::string capture = concatenated(torven_parts("README.TXT", bytes));
    outputs.files["./readme.txt"] = {"older"};
    EXPECT_EQ(2, join(capture));
    EXPECT_EQ("README.TXT: complete, 1000 bytes in 1 part, not written: readme.txt exists (--force replaces it)\r\n",
              out.text);
    EXPECT_EQ("older", outputs.files["./readme.txt"].bytes);
    EXPECT_EQ(0, join(capture, {"--force"}));
    EXPECT_EQ("README.TXT: complete, 1000 bytes in 1 part, written to readme.txt\r\n", out.text);
    EXPECT_EQ(bytes, outputs.files["./readme.txt"].bytes);

    // --force lifts only the rule about existing files. A write that fails is still reported with
    // its reason, on the same line as the result.
    outputs.refuse_write["./readme.txt"] = "No space left on device";
    EXPECT_EQ(2, join(capture, {"--force"}));
    EXPECT_EQ("README.TXT: complete, 1000 bytes in 1 part, not written: readme.txt: No space left on device\r\n",
              out.text);
}

// The second stamp, 0x00210000, is the earliest date DOS can hold: year 0 after 1980, month 1, day
// 1, midnight. It looks nearly empty but has to be kept as a real date, unlike 0.
TEST_F(Join, TheDateComesFromTheStopLine)
{
    for (const std::uint32_t stamp : {0x58A1645Cu, 0x00210000u}) {
        outputs.files.clear();
        EXPECT_EQ(0, join(concatenated(torven_parts("TEST.BIN", random_bytes(9000, 8), stamp))));
        EXPECT_EQ(stamp, outputs.files["./test.bin"].dos_date_time);
    }
    // torven writes 0 for a date it could not read.
    outputs.files.clear();
    EXPECT_EQ(0, join(concatenated(torven_parts("TEST.BIN", random_bytes(9000, 8), 0))));
    // An unknown date is passed on as no date at all. Handed on as the number 0 it would mean
    // month 0 and day 0, which is no day.
    EXPECT_EQ(std::nullopt, outputs.files["./test.bin"].dos_date_time);
    EXPECT_EQ("TEST.BIN: complete, 9000 bytes in 2 parts, written to test.bin (its date is unknown: its stop lines "
              "carry none)\r\n",
              out.text);
}

// Without their 8th bits the coded lines fail their checks, and a report line by line would send
// the user to fetch parts that would come through just as broken. One sentence names the cause
// instead.
TEST_F(Join, ACaptureThatLostIts8thBitIsToldSoInOneLine)
{
    std::string capture = "*** Connected\r\n" + concatenated(torven_parts("TEST.BIN", random_bytes(20000, 9)));
    for (char& c : capture) {
        c = static_cast<char>(c & 0x7F);
    }
    EXPECT_EQ(1, join(capture));
    EXPECT_EQ("The parts came through a 7-bit link or terminal: every byte lost its 8th bit. Fetch them again over an "
              "8-bit clean link (8 data bits, no parity).\r\n",
              out.text);

    // Finding no part gives exit code 1 as long as the input could be read.
    EXPECT_EQ(1, join("no parts here\r\n"));
    EXPECT_EQ("No 7PLUS part found.\r\n", out.text);
    // A file of 100 bytes is a single part, and the last part of a file carries no read command.
    // The first line is therefore the header and back() is the stop line.
    auto header_hit = lines_of(torven_parts("TEST.BIN", random_bytes(100, 9))[0]);
    header_hit[0][30] = 'x';
    EXPECT_EQ(1, join(text_of(header_hit)));
    EXPECT_EQ("No 7PLUS part found: 1 header line came through damaged.\r\n", out.text);
    // Damaged framing lines alone, their 8th bits kept: no 7-bit link.
    header_hit.back()[30] = 'x';
    // The count covers header lines only: the stop line is damaged as well, yet the report still
    // says 1.
    EXPECT_EQ(1, join(text_of({header_hit.front(), header_hit.back()})));
    EXPECT_EQ("No 7PLUS part found: 1 header line came through damaged.\r\n", out.text);
}

// The checks on these lines hold, so the values themselves have to be tested before they set the
// size of anything. The limits are 1 to 255 parts, 1 to 512 lines a part and 1 to 2181780 bytes.
TEST_F(Join, HeadersWhoseValuesDoNotFitAreReportedAndNotTrusted)
{
    struct Case {
        format::HeaderLine header;
        const char* fault;
    };
    // The last two numbers of a header are the data lines in this part and the lines in a full
    // part. 20000 bytes at 138 * 62 = 8556 a part need 3 parts, not 2, and leave 20000 - 17112 =
    // 2888 bytes for part 3, which fill 47 lines and not 138.
    const Case cases[] = {
        {{4, 3, "TEST.BIN", 20000, 138, 138}, "part 4 of 3: no such part"},
        {{0, 3, "TEST.BIN", 20000, 138, 138}, "part 0 of 3: no such part"},
        {{1, 0, "TEST.BIN", 20000, 138, 138}, "0 parts are not 1 to 255"},
        {{1, 300, "TEST.BIN", 20000, 138, 138}, "300 parts are not 1 to 255"},
        {{1, 1, "TEST.BIN", 0, 1, 1}, "a length of 0 bytes is not 1 to 2181780"},
        {{1, 1, "TEST.BIN", 3000000, 512, 512}, "a length of 3000000 bytes is not 1 to 2181780"},
        {{1, 1, "TEST.BIN", 100, 2, 0}, "0 lines a part are not 1 to 512"},
        {{1, 1, "TEST.BIN", 100, 2, 1000}, "1000 lines a part are not 1 to 512"},
        {{1, 2, "TEST.BIN", 20000, 138, 138}, "20000 bytes in parts of 138 lines are not 2 parts"},
        {{3, 3, "TEST.BIN", 20000, 138, 138}, "part 3 announces 138 lines, not 47"},
    };
    for (const auto& c : cases) {
        const std::string part =
            composed_part(c.header, random_bytes(62, 10), {"TEST", c.header.part, c.header.part_count, may_day});
        EXPECT_EQ(1, join(part));
        // No //Read follows: with no usable header there is neither a file nor a part to ask for.
        EXPECT_EQ(std::string("TEST.BIN: nothing to join; 1 faulty header line not used (") + c.fault
                      + "); nothing written\r\n",
                  out.text);
        EXPECT_EQ(std::vector<std::string>{}, written());
    }
}

TEST_F(Join, CopiesThatDisagreeWithTheFileAreNotJoined)
{
    const std::string bytes = random_bytes(20000, 11);
    const auto parts = torven_parts("TEST.BIN", bytes);
    // `longer` is told apart by the length in its header. `older` has the same bytes and the same
    // day, but midnight as its time. A header carries no date, so that copy shows as unlike the
    // rest only at its stop line.
    const std::string longer = torven_parts("TEST.BIN", random_bytes(20100, 12))[1];
    const std::string older = torven_parts("TEST.BIN", bytes, 0x58A10000)[1];
    auto misnamed = lines_of(parts[1]);
    format::CodedLine stop{};
    // A stop line that is whole but names part 3 at the end of part 2. It must not close part 2,
    // since it may mean that the lines between the two parts were lost.
    format::compose_stop_line(stop, {"TEST", 3, 3, may_day});
    misnamed[misnamed.size() - 3] = std::string(format::line_text(stop)); // before the empty line and read command

    // Both odd copies are of part 2, and a good part 2 stands between them, so the file still
    // joins. The report counts both but gives the reason for the first alone.
    EXPECT_EQ(0, join(parts[0] + longer + parts[1] + older + parts[2]));
    EXPECT_EQ(
        "TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin; 2 copies of parts not used, as unlike the "
        "rest (part 2: a length of 20100 bytes, not 20000)\r\n",
        out.text);
    EXPECT_EQ(bytes, outputs.files["./test.bin"].bytes);

    outputs.files.clear();
    EXPECT_EQ(1, join(parts[0] + text_of(misnamed) + parts[2]));
    EXPECT_EQ("TEST.BIN: incomplete, 20000 bytes in 3 parts: part 2 came without its stop line; nothing written\r\n"
              "//Read TEST.P02\r\n",
              out.text);
    // Now the copy with the other date is the only part 2 there is. It is left out all the same,
    // and the file stays incomplete rather than mixing two dates.
    EXPECT_EQ(1, join(parts[0] + older + parts[2]));
    EXPECT_NE(std::string::npos, out.text.find("(part 2: dated 2024-05-01 00:00:00, not 2024-05-01 12:34:56)"))
        << out.text;
}

// Name, length and date are the same, so header and stop lines give no hint. Only data lines that
// pass their checks and still differ reveal the second version, and as neither copy can be
// preferred, no file is written.
TEST_F(Join, TwoVersionsOfAFileAreNeverMixed)
{
    const auto first = torven_parts("TEST.BIN", random_bytes(20000, 13));
    auto second = lines_of(torven_parts("TEST.BIN", random_bytes(20000, 14))[1]);
    EXPECT_EQ(1, join(first[0] + first[1] + text_of(second) + first[2]));
    EXPECT_EQ(
        "TEST.BIN: 20000 bytes in 3 parts, but copies of part 2 differ in line 1: the input holds two versions of "
        "the file; nothing written\r\n",
        out.text);
    EXPECT_EQ(std::vector<std::string>{}, written());
}

TEST_F(Join, InputsCheckOnlyAndTheRunsOwnFaults)
{
    const std::string capture = concatenated(torven_parts("README.TXT", random_bytes(1000, 15)));
    // With no file named the run reads standard input, which the fake records as "-".
    inputs.standard_input_bytes = {capture};
    EXPECT_EQ(0, run({"--check"}));
    EXPECT_EQ("README.TXT: complete, 1000 bytes in 1 part, not written (--check)\r\n", out.text);
    EXPECT_EQ(std::vector<std::string>{"-"}, inputs.opened);
    EXPECT_EQ(std::vector<std::string>{}, outputs.opened_directories) << "--check opens no directory";

    // The inputs are one stream: a part may go on in the next.
    inputs.files["a"] = {capture.substr(0, 71 * 5)};
    inputs.files["b"] = {capture.substr(71 * 5)};
    // 71 * 5 bytes put the header and four data lines into "a" and the rest into "b". The
    // unreadable input between them does not end the part. The file is written, and exit code 2
    // still tells that an input was left out.
    EXPECT_EQ(2, run({"-d", "out", "a", "absent", "b"}));
    EXPECT_EQ("README.TXT: complete, 1000 bytes in 1 part, written to readme.txt\r\n", out.text);
    EXPECT_EQ("partjoin: cannot read absent: No such file or directory\n", errors.text);
    EXPECT_EQ(std::vector<std::string>{"out/readme.txt"}, written());

    // This input delivers all its bytes and then fails. What was read before the failure is used,
    // but the run does not count as a success.
    inputs.files["failing"] = {capture, "Input/output error"};
    EXPECT_EQ(2, run({"--check", "failing"}));
    EXPECT_EQ("partjoin: cannot read failing: Input/output error\n", errors.text);
    EXPECT_EQ("README.TXT: complete, 1000 bytes in 1 part, not written (--check)\r\n", out.text);

    // Not one input can be read: the user's to mend, not the station's to send again.
    inputs.files["failing"] = {"", "Input/output error"};
    EXPECT_EQ(2, run({"--check", "absent", "failing"}));
    EXPECT_EQ("No 7PLUS part found.\r\n", out.text);
    EXPECT_EQ("partjoin: cannot read absent: No such file or directory\n"
              "partjoin: cannot read failing: Input/output error\n",
              errors.text);

    // The directory is tried before any input is opened, so a long capture is not read for
    // nothing. "-dro" is -d with its value attached.
    outputs.refuse_directory["ro"] = "Permission denied";
    inputs.opened.clear();
    EXPECT_EQ(2, run({"-dro", "a"}));
    EXPECT_EQ("partjoin: cannot write into ro: Permission denied\n", errors.text);
    EXPECT_EQ(std::vector<std::string>{}, inputs.opened) << "nothing read";
}

TEST_F(Join, BadCommandLinesShowTheUsage)
{
    // An unknown long option, an unknown short one, -d without its value, and -d given twice. Each
    // is turned down before an input is opened.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus"}, {"-x"}, {"-d"}, {"-d", "a", "-d", "b"}}) {
        EXPECT_EQ(2, run(args));
        EXPECT_TRUE(errors.text.starts_with("partjoin: ")) << errors.text;
        EXPECT_NE(std::string::npos, errors.text.find("\nusage: partjoin [--check] [--force] [-d DIR] [FILE...]\n"));
        EXPECT_EQ("", out.text);
        EXPECT_EQ(std::vector<std::string>{}, inputs.opened);
    }
    // Help that was asked for goes to the output with CR LF and exit code 0. The usage after a
    // mistake goes to the errors with a bare LF.
    EXPECT_EQ(0, run({"--help"}));
    EXPECT_TRUE(out.text.starts_with("usage: partjoin [--check] [--force] [-d DIR] [FILE...]\r\n"));
    for (const char* option : {"\r\n  --check ", "\r\n  --force ", "\r\n  -d DIR "}) {
        EXPECT_NE(std::string::npos, out.text.find(option)) << option << " is described";
    }
    for (const auto& line : lines_of(out.text)) {
        EXPECT_LE(line.size(), 80u) << line;
    }

    // Behind "--" every word is a file name, so this input is read and the run is no check: the
    // file is written.
    inputs.files["--check"] = {concatenated(torven_parts("README.TXT", "x"))};
    EXPECT_EQ(0, run({"--", "--check"}));
    EXPECT_EQ("README.TXT: complete, 1 byte in 1 part, written to readme.txt\r\n", out.text);
}

// torven's part files hold, line by line: the header line, 138 data lines (47 in part 3 of
// TEST.BIN), the stop line, and in every part but the last an empty line and the read command.
constexpr std::size_t stop_line = 139;

// With a stop line and the next header both lost, the lines of two parts run together. Their
// numbers may even fit without a gap, so complete numbering alone must not make a part count as
// whole.
TEST_F(Join, ALostPartBoundaryIsNeverJoinedByGuess)
{
    const std::string bytes = random_bytes(20000, 16);
    const auto parts = torven_parts("TEST.BIN", bytes);
    const Lines one = lines_of(parts[0]);
    const Lines two = lines_of(parts[1]);
    enum class Stop { good, damaged, lost };
    // Part 1's header and first `kept` data lines, then part 2's data lines from index `kept` on
    // (`from_start`: from index 0 on): the lines between are lost, part 1's stop line and part 2's
    // header line among them, so part 2's lines may carry on part 1's line numbers.
    const auto run_on = [&](std::size_t kept, bool from_start, Stop two_stop) {
        Lines lines(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(1 + kept));
        lines.insert(lines.end(), two.begin() + static_cast<std::ptrdiff_t>(1 + (from_start ? 0 : kept)),
                     two.begin() + stop_line);
        if (two_stop != Stop::lost) {
            // 60 of a line's 69 symbols are kept. The line can still be seen to have been there,
            // but it no longer tells which part it closes.
            lines.push_back(two_stop == Stop::good ? two[stop_line] : two[stop_line].substr(0, 60));
        }
        lines.insert(lines.end(), two.begin() + stop_line + 1, two.end());
        return text_of(lines);
    };
    struct Case {
        std::string capture;
        std::string report;
    };
    const std::string whole = "TEST.BIN: incomplete, 20000 bytes in 3 parts: ";
    const std::string both_named =
        "part 1 came without its stop line, part 2 came without its header line; nothing written\r\n"
        "//Read TEST.P01\r\n//Read TEST.P02\r\n";
    const std::string one_named = "part 1 came without its stop line; nothing written\r\n//Read TEST.P01\r\n";
    // Part 1, part 2 and part 1 again with its last data line lost, run together; only part 1's
    // last stop line came.
    Lines again(one.begin(), one.begin() + stop_line);
    again.insert(again.end(), two.begin() + 1, two.begin() + stop_line);
    again.insert(again.end(), one.begin() + 1, one.begin() + stop_line - 1);
    again.insert(again.end(), one.begin() + stop_line, one.end());
    // A good stop line of part 2 names the part it closes, so part 2 is reported as lacking its
    // header and not as missing. Where a full copy of part 2 follows, only part 1 is left to
    // fetch. With 137 kept just one line is foreign, and with 1 kept just one is part 1's own.
    const Case cases[] = {
        // Part 2's line numbers go back: part 1 ended there.
        {run_on(138, true, Stop::good) + parts[2], whole + both_named},
        {run_on(138, true, Stop::damaged) + parts[2],
         whole
             + "part 1 came without its stop line, part 2 missing; nothing written\r\n"
               "//Read TEST.P01\r\n//Read TEST.P02\r\n"},
        {text_of(again) + parts[2], whole
                                        + "part 1 came without its stop line, part 2 missing; nothing written\r\n"
                                          "//Read TEST.P01\r\n//Read TEST.P02\r\n"},
        // Exactly the lines that hide the boundary are lost: nothing tells where part 1 ended.
        {run_on(50, false, Stop::good) + parts[2], whole + both_named},
        {run_on(50, false, Stop::lost) + parts[2] + parts[1], whole + one_named},
        {run_on(50, false, Stop::damaged) + parts[2] + parts[1], whole + one_named},
        {run_on(137, false, Stop::lost) + parts[2] + parts[1], whole + one_named},
        {run_on(1, false, Stop::damaged) + parts[1] + parts[2], whole + one_named},
    };
    for (const auto& c : cases) {
        outputs.files.clear();
        EXPECT_EQ(1, join(c.capture));
        EXPECT_EQ(c.report, out.text);
        EXPECT_EQ(std::vector<std::string>{}, written());
        // A fresh capture of every part: the file joins from the good copies.
        EXPECT_EQ(0, join(c.capture + concatenated(parts)));
        // This also shows that lines of doubtful origin are not held against the good copies:
        // otherwise the run would report two versions of the file.
        EXPECT_EQ(bytes, outputs.files["./test.bin"].bytes);
    }
}

// Runs of lines lost or cut short anywhere, from one line to more than a part: a part is joined
// only when every line of it came, every other part is named for //Read, and no byte is written
// that the decoder of the tests does not find in the parts as sent.
TEST_F(Join, RandomLossesNameExactlyThePartsHitAndWriteNoWrongByte)
{
    const auto parts = torven_parts("TEST.BIN", random_bytes(20000, 17));
    // The expected bytes come from the tests' own decoder, so partjoin's decoding is compared with
    // a second one.
    const std::string sent_bytes = test_support::decode_parts(test_support::cut_parts(concatenated(parts), "\r\n"));
    struct Sent {
        std::string line;
        std::size_t part;
    };
    std::vector<Sent> sent;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        for (const auto& line : lines_of(parts[part])) {
            sent.push_back({line, part + 1});
        }
    }
    // The seed is fixed and the sequence of std::mt19937 is laid down by the C++ standard, so a
    // failing round comes back under the same number.
    std::mt19937 random(18);
    for (int round = 0; round < 300; ++round) {
        std::vector<bool> hit(sent.size());
        for (std::uint32_t runs = 1 + random() % 3; runs > 0; --runs) {
            const std::size_t first = random() % sent.size();
            // Half the runs take 1 to 4 lines. The others take 136 to 145, around the 142 lines of
            // a full part, so whole parts and the boundaries on either side of them vanish
            // together.
            const std::size_t length = random() % 2 == 0 ? 1 + random() % 4 : 136 + random() % 10;
            std::fill(hit.begin() + static_cast<std::ptrdiff_t>(first),
                      hit.begin() + static_cast<std::ptrdiff_t>(std::min(sent.size(), first + length)), true);
        }
        // One choice for the whole round: lost lines either vanish or leave their first half
        // behind. The first shows as a gap, the second as damage.
        const bool cut = random() % 2 == 0;
        Lines capture;
        std::set<std::size_t> parts_hit;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (!hit[i]) {
                capture.push_back(sent[i].line);
                continue;
            }
            // The empty line and the read command carry nothing of the file.
            if (sent[i].line.size() == format::line_length) {
                // A set, so a part hit many times is expected once, and in rising order, as the
                // report lists its commands.
                parts_hit.insert(sent[i].part);
            }
            if (cut) {
                capture.push_back(sent[i].line.substr(0, sent[i].line.size() / 2));
            }
        }
        SCOPED_TRACE(round);
        outputs.files.clear();
        const int code = join(text_of(capture));
        Lines reads;
        for (const std::size_t part : parts_hit) {
            reads.push_back("//Read TEST.P0" + std::to_string(part));
        }
        const auto report = lines_of(out.text);
        // The first report line is the summary and all others have to be //Read commands.
        // Comparing the full lists catches a part named without need as well as one left out.
        EXPECT_EQ(reads, Lines(report.begin() + 1, report.end())) << report.front();
        if (parts_hit.empty()) {
            EXPECT_EQ(0, code);
            EXPECT_EQ(sent_bytes, outputs.files["./test.bin"].bytes);
        } else {
            EXPECT_EQ(1, code);
            EXPECT_EQ(std::vector<std::string>{}, written());
        }
        EXPECT_EQ(0, join(text_of(capture) + concatenated(parts))) << out.text;
        EXPECT_EQ(sent_bytes, outputs.files["./test.bin"].bytes);
    }
}

TEST_F(Join, InputsAreOneStreamEvenInTheMiddleOfALine)
{
    const std::string bytes = random_bytes(20000, 19);
    const std::string capture = "*** Connected\r\n" + concatenated(torven_parts("TEST.BIN", bytes));
    // 15 is the length of "*** Connected" with its CR LF.
    const std::size_t line = 15 + 71 * 5; // the start of data line 5 of part 1
    // Cut in a line, before its CR, between its CR and LF, and twice in one line.
    for (const std::vector<std::size_t>& cuts :
         {std::vector<std::size_t>{line + 30}, {line + 69}, {line + 70}, {line + 10, line + 20}, {0, line + 40}}) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        std::vector<std::string> args;
        std::size_t from = 0;
        // n cuts make n + 1 inputs, the last running to the end of the capture. A cut at 0 makes
        // the first input empty, which must not disturb the ones behind it.
        for (std::size_t i = 0; i <= cuts.size(); ++i) {
            const std::size_t to = i < cuts.size() ? cuts[i] : capture.size();
            args.push_back("in" + std::to_string(i));
            inputs.files[args.back()] = {capture.substr(from, to - from)};
            from = to;
        }
        outputs.files.clear();
        EXPECT_EQ(0, run(args));
        EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", out.text);
        EXPECT_EQ(bytes, outputs.files["./test.bin"].bytes);
    }
}

TEST_F(Join, HeadersOfMoreFilesThanOneRunTracksAreCountedOnly)
{
    const std::string bytes = random_bytes(9000, 20);
    const auto parts = torven_parts("FIRST.BIN", bytes);
    std::string capture = parts[0];
    for (int i = 0; i < 1000; ++i) {
        format::CodedLine header{};
        format::compose_header_line(header, {1, 1, "F" + std::to_string(i) + ".BIN", 100, 2, 2});
        capture += std::string(format::line_text(header)) + "\r\n";
    }
    // A file tracked before takes its parts still.
    EXPECT_EQ(1, join(capture + parts[1]));
    const auto report = lines_of(out.text);
    // One line for FIRST.BIN, a summary and a //Read for each of the 31 other files, and the
    // closing count: 64 lines. F30 therefore stands at 1 + 30 * 2 = 61.
    ASSERT_EQ(1 + 31 * 2 + 1, report.size()) << out.text;
    EXPECT_EQ("FIRST.BIN: complete, 9000 bytes in 2 parts, written to first.bin", report.front());
    EXPECT_EQ("F0.BIN: incomplete, 100 bytes in 1 part: part 1 came without its stop line; nothing written", report[1]);
    // A file of a single part is fetched under the ending 7PL and not as P01.
    EXPECT_EQ("//Read F0.7PL", report[2]);
    EXPECT_EQ("F30.BIN: incomplete, 100 bytes in 1 part: part 1 came without its stop line; nothing written",
              report[61]);
    EXPECT_EQ("969 header lines of further files passed over: one run joins at most 32 files.", report.back());
    EXPECT_EQ(bytes, outputs.files["./first.bin"].bytes);
}

TEST_F(Join, PartsThatLackTheSameAreReportedAsOneRange)
{
    // 255 parts of one line each.
    const std::string bytes = random_bytes(255 * 62, 21);
    // `number` counts from 1, as in the format, so part 2 takes bytes 62 to 123.
    const auto part = [&](std::uint32_t number) {
        return composed_part({number, 255, "MANY.BIN", 255 * 62, 1, 1}, bytes.substr((number - 1) * 62, 62),
                             {"MANY", number, 255, may_day});
    };
    // The foreign line takes the place of the stop line, so the part is followed by text and not
    // straight away by the next header.
    const auto without_stop = [&](std::uint32_t number) {
        auto lines = lines_of(part(number));
        lines.pop_back();
        return text_of(lines) + "*** end of the part\r\n";
    };
    EXPECT_EQ(1, join(part(1) + without_stop(2) + without_stop(3) + part(4) + part(255)));
    std::string reads;
    // Parts 1, 4 and 255 are whole. The loop asks for 2 to 254 without 4, which makes the 252
    // reads the report speaks of.
    for (std::uint32_t number = 2; number <= 254; ++number) {
        if (number != 4) {
            reads += "//Read " + format::part_name("MANY", number, 255) + "\r\n";
        }
    }
    EXPECT_EQ(
        "MANY.BIN: incomplete, 15810 bytes in 255 parts: parts 2-3 came without their stop lines, parts 5-254 "
        "missing; nothing written (//RUN TORVEN MANY.BIN fetches the whole file again: shorter than 252 reads)\r\n"
            + reads,
        out.text);
}

TEST_F(Join, PartsOf512LinesTheMostALineIndexTells)
{
    const std::string bytes = random_bytes(512 * 62 + 100, 22);
    // Line indexes run from 0 to 511 in part 1. Part 2 holds the last 100 bytes in 2 lines, yet
    // still announces 512 as the size of a full part, which is what its place in the file is
    // worked out from.
    const std::string capture =
        composed_part({1, 2, "BIG.BIN", 512 * 62 + 100, 512, 512}, bytes.substr(0, 512 * 62), {"BIG", 1, 2, may_day})
        + composed_part({2, 2, "BIG.BIN", 512 * 62 + 100, 2, 512}, bytes.substr(512 * 62), {"BIG", 2, 2, may_day});
    EXPECT_EQ(0, join(capture));
    EXPECT_EQ("BIG.BIN: complete, 31844 bytes in 2 parts, written to big.bin\r\n", out.text);
    EXPECT_EQ(bytes, outputs.files["./big.bin"].bytes);
}

TEST(LineReader, ALineThatNeverEndsIsCutAndCostsNoMore)
{
    platform::FakeByteSources inputs;
    // The first line fills the read buffer more than three times. The others cover trailing
    // blanks, a line of blanks alone, and an end of input without a line end.
    inputs.files["long"] = {std::string(3 * read_buffer_size + 5, 'x') + "\r\nnext \t \r\n   \r\n"
                            + std::string(300, 'y')};
    auto source = inputs.open("long");
    ASSERT_TRUE(source);
    LineReader reader(**source);
    auto line = reader.next();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->cut);
    // The text stops at longest_line_kept, and the rest of the line is passed over up to its end,
    // so the next call starts at "next" and not in the middle of the long line.
    EXPECT_EQ(std::string(longest_line_kept, 'x'), line->text);
    line = reader.next();
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->cut);
    EXPECT_EQ("next", line->text);
    line = reader.next();
    ASSERT_TRUE(line) << "the blank line is no line; the last one has no line end";
    // The end of the input closes a line as a line end would, and the limit holds there too: 300
    // symbols are more than are kept.
    EXPECT_TRUE(line->cut);
    EXPECT_EQ(std::string(longest_line_kept, 'y'), line->text);
    EXPECT_FALSE(reader.next());
    // next() gives nothing both at the end of the input and after a failed read. `failure` tells
    // the two apart.
    EXPECT_FALSE(reader.failure);
}

} // namespace
} // namespace partjoin
