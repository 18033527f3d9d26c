/*
 * Checks the settings parser, the file reader, the emulated manager and the escaping of message
 * bytes. The parser tests run from defaults through a text with all six keywords to a table of bad
 * texts. The manager tests share the settings built by three_handles and skip the parser, so a
 * parsing fault cannot disturb them. The reader tests take their files from an in-memory service,
 * which lets them set size limits and read failures without a disk. Messages are compared word for
 * word, so new wording in the parser has to be repeated here.
 */
#include "platform/ems_emulation.h"
#include "platform/fake/fake_files.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace platform {
namespace {

TEST(ParseEmsEmulation, SettingsNotGivenTakeTheirDefaults)
{
    // The three lines are a comment, an empty line and one with only blanks, so none may count as
    // a setting or as an unknown keyword.
    const auto file = parse_ems_emulation("# nothing but a comment\n\n   \t\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(ems_device_name, file->device);
    EXPECT_EQ(0x40, file->version);
    EXPECT_EQ(0xD000, file->frame);
    EXPECT_EQ(0, file->total_pages);
    EXPECT_EQ(0, file->free_pages);
    EXPECT_TRUE(file->handles.empty());
    EXPECT_TRUE(file->failing_functions.empty());
    // An empty text has no lines to read and still succeeds.
    EXPECT_TRUE(parse_ems_emulation(""));
}

TEST(ParseEmsEmulation, ReadsEverySettingInAnyOrder)
{
    // The text mixes CR LF with LF, a tab with runs of spaces, and upper with lower case
    // hexadecimal. Its last line has no line end, so "fail 54" is lost if the parser takes only
    // terminated lines.
    const auto file = parse_ems_emulation("handle 7 BUFFERS 3   # first handle\r\n"
                                          "pages\t64 32\r\n"
                                          "fail 4b\n"
                                          "handle 65535 - 0\n"
                                          "frame c00\n"
                                          "version 32\n"
                                          "device EMMXXXX1\n"
                                          "handle 2 ABCDEFGH 65535\n"
                                          "fail 54");
    // The message is streamed only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(file) << file.error().what;
    EXPECT_EQ(ems_name_field("EMMXXXX1"), file->device);
    // The digits are hexadecimal without a prefix: "32" gives 0x32, which is 50, not 32.
    EXPECT_EQ(0x32, file->version);
    // Three digits are enough; the value is filled up from the left, so "c00" is 0x0C00.
    EXPECT_EQ(0x0C00, file->frame);
    EXPECT_EQ(64, file->total_pages);
    EXPECT_EQ(32, file->free_pages);
    ASSERT_EQ(3u, file->handles.size());
    // The numbers 7, 65535, 2 are out of order on purpose: a parser that sorted the handles would
    // fail here.
    EXPECT_EQ(7, file->handles[0].number);
    EXPECT_EQ(ems_name_field("BUFFERS"), file->handles[0].name);
    EXPECT_EQ(3, file->handles[0].pages);
    EXPECT_EQ(65535, file->handles[1].number);
    // A lone "-" stands for no name and must not be stored as a one-character name.
    EXPECT_EQ(ems_name_field(""), file->handles[1].name);
    EXPECT_EQ(2, file->handles[2].number);
    // Eight characters fill the field, leaving no room for a terminating zero.
    EXPECT_EQ(ems_name_field("ABCDEFGH"), file->handles[2].name);
    EXPECT_EQ(65535, file->handles[2].pages);
    EXPECT_EQ((std::vector<std::uint8_t>{0x4B, 0x54}), file->failing_functions);
}

// One bad text and the problem expected from it. The text is a plain C string that ends at its
// first zero byte, so a case that needs zero bytes has to be built as a std::string in a test of
// its own.
struct BadFile {
    const char* name; ///< names the case in the test's name
    const char* text;
    std::size_t line;
    const char* what;
};

// Shown wherever the test shows its parameter, in place of the struct's raw bytes.
void PrintTo(const BadFile& bad, std::ostream* out)
{
    *out << bad.name;
}

class ParseBadEmsEmulation : public ::testing::TestWithParam<BadFile> {};

// Runs once for each BadFile in the list below; both the line and the whole message must match.
TEST_P(ParseBadEmsEmulation, NamesTheFirstBadLineAndWhatIsWrong)
{
    const auto file = parse_ems_emulation(GetParam().text);
    ASSERT_FALSE(file);
    EXPECT_EQ(GetParam().line, file.error().line);
    // The expected side is a char pointer and the actual side a std::string, so the comparison is
    // of contents, not of addresses.
    EXPECT_EQ(GetParam().what, file.error().what);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseBadEmsEmulation,
    ::testing::Values(
        BadFile{"UnknownKeywordAfterComments", "# settings\n\nversoin 40\nversion 4G\n", 3,
                "unknown keyword \"versoin\" (known: device, version, frame, pages, handle, fail)"},
        BadFile{"KeywordsAreLowerCase", "VERSION 40", 1,
                "unknown keyword \"VERSION\" (known: device, version, frame, pages, handle, fail)"},
        BadFile{"VersionWithoutValue", "version\n", 1,
                "version needs one value: the version byte in hexadecimal; found 0"},
        BadFile{"VersionWithTwoValues", "version 40 41", 1,
                "version needs one value: the version byte in hexadecimal; found 2"},
        BadFile{"PagesWithOneValue", "pages 64", 1,
                "pages needs two values: the total and the unallocated pages in decimal; found 1"},
        BadFile{"HandleWithTwoValues", "handle 1 NAME", 1,
                "handle needs three values: its number, its name (or - for none) and its pages; found 2"},
        BadFile{"FailWithoutValue", "fail", 1, "fail needs one value: the function 41, 42, 4B or 54; found 0"},
        BadFile{"DeviceTooShort", "device EMMXXXX", 1, "device \"EMMXXXX\" is not exactly 8 characters long"},
        BadFile{"DeviceTooLong", "device EMMXXXX00", 1, "device \"EMMXXXX00\" is not exactly 8 characters long"},
        BadFile{"DeviceWithControlByte", "device EMM\x01XXXX0", 1,
                "device \"EMM\\x01XXXX0\" holds a byte that is not a printable character"},
        BadFile{"VersionNotHexadecimal", "version 4G", 1, "version \"4G\" is not a hexadecimal number"},
        BadFile{"VersionWithHexPrefix", "version 0x40", 1, "version \"0x40\" is not a hexadecimal number"},
        BadFile{"VersionAboveFF", "version 100", 1, "version \"100\" is out of range 0..FF"},
        BadFile{"FrameAboveFFFF", "frame 10000", 1, "frame \"10000\" is out of range 0..FFFF"},
        BadFile{"FrameWithTwentyDigits", "frame 99999999999999999999", 1,
                "frame \"99999999999999999999\" is out of range 0..FFFF"},
        BadFile{"PagesAbove65535", "pages 65536 0", 1, "pages \"65536\" is out of range 0..65535"},
        BadFile{"PagesNegative", "pages 64 -1", 1, "pages \"-1\" is not a decimal number"},
        BadFile{"PagesNotDecimal", "pages 64 1A", 1, "pages \"1A\" is not a decimal number"},
        BadFile{"HandleNumberNotDecimal", "handle x1 NAME 3", 1, "handle number \"x1\" is not a decimal number"},
        BadFile{"HandleNumberAbove65535", "handle 65536 NAME 3", 1, "handle number \"65536\" is out of range 1..65535"},
        BadFile{"HandleZero", "handle 0 - 0", 1,
                "handle 0 is the manager's own handle, always open; listed handles start at 1"},
        BadFile{"HandleNameTooLong", "handle 1 ABCDEFGHI 3", 1,
                "handle name \"ABCDEFGHI\" is longer than 8 characters"},
        BadFile{"HandleNameWithHighByte", "handle 1 N\xC4ME 3", 1,
                "handle name \"N\\xC4ME\" holds a byte that is not a printable character"},
        BadFile{"HandleTwice", "handle 1 NAME 3 # comment # more\nhandle 1 OTHER 4", 2,
                "handle 1 is given twice (first on line 1)"},
        BadFile{"CommentCutsTheHandleLine", "handle 1 NAME#3", 1,
                "handle needs three values: its number, its name (or - for none) and its pages; found 2"},
        BadFile{"HandlePagesAbove65535", "handle 1 NAME 65536", 1, "handle pages \"65536\" is out of range 0..65535"},
        BadFile{"FailOfFunction46", "fail 46", 1, "fail \"46\" is not one of the functions 41, 42, 4B and 54"},
        BadFile{"FailOfFunction4C", "fail 4C", 1, "fail \"4C\" is not one of the functions 41, 42, 4B and 54"},
        BadFile{"FailNotANumber", "fail x", 1, "fail \"x\" is not one of the functions 41, 42, 4B and 54"},
        BadFile{"FailTwice", "fail 42\nfail 41\nfail 42", 3, "fail 42 is given twice (first on line 1)"},
        BadFile{"DeviceTwiceWithCrLf", "device EMMXXXX0\r\n\r\ndevice EMMXXXX0\r\n", 3,
                "device is given twice (first on line 1)"},
        BadFile{"VersionTwice", "version 40\nversion 40", 2, "version is given twice (first on line 1)"},
        BadFile{"FrameTwice", "frame D000\nframe E000", 2, "frame is given twice (first on line 1)"},
        BadFile{"PagesTwice", "pages 1 1\npages 1 1", 2, "pages is given twice (first on line 1)"},
        BadFile{"EscapeSequenceAsKeyword", "version 40\n\x1B[2J", 2,
                "unknown keyword \"\\x1B[2J\" (known: device, version, frame, pages, handle, fail)"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// The limit counts bytes of the file, not characters of the message. Cutting after escaping would
// shorten the quote and could split an escape in the middle.
TEST(ParseEmsEmulation, AMessageQuotesAtMostAFewDozenBytesOfTheFileAndMarksTheCut)
{
    // The quote expected for 32 zero bytes: each becomes the four characters \x00, so it is 128
    // characters long.
    const std::string escaped_zeros32 = [] {
        std::string text;
        for (int i = 0; i < 32; ++i) {
            text += "\\x00";
        }
        return text;
    }();
    // Word lengths of 32 and 33 lie on both sides of the limit, and only the longer one is marked
    // as cut. In the last case forty zeros before 42 still mean function 42h, so the line is a
    // duplicate; the first 32 characters of the word are zeros, so the 42 does not appear in the
    // message.
    const std::pair<std::string, std::string> cases[] = {
        {"frame " + std::string(32, '9'), "frame \"" + std::string(32, '9') + "\" is out of range 0..FFFF"},
        {"frame " + std::string(33, '9'), "frame \"" + std::string(32, '9') + "\"... is out of range 0..FFFF"},
        {std::string(1'000'000, '\0'),
         "unknown keyword \"" + escaped_zeros32 + "\"... (known: device, version, frame, pages, handle, fail)"},
        {"fail 42\nfail " + std::string(40, '0') + "42",
         "fail " + std::string(32, '0') + "... is given twice (first on line 1)"},
    };
    for (const auto& [text, what] : cases) {
        const auto file = parse_ems_emulation(text);
        ASSERT_FALSE(file);
        EXPECT_EQ(what, file.error().what);
    }
}

TEST(ParseEmsEmulation, Lists254HandlesAndNoMore)
{
    std::string text;
    for (int handle = 1; handle <= 254; ++handle) {
        // Each handle gets its own number, so the duplicate check cannot be what stops the text.
        text += "handle " + std::to_string(handle) + " - 1\n";
    }
    const auto full = parse_ems_emulation(text);
    ASSERT_TRUE(full);
    EXPECT_EQ(254u, full->handles.size());

    const auto over = parse_ems_emulation("# one handle too many\n" + text + "handle 999 - 1\n");
    ASSERT_FALSE(over);
    EXPECT_EQ(256u, over.error().line);
    EXPECT_EQ("more than 254 handles: the directory holds 255 entries, handle 0 among them", over.error().what);
}

// Settings for the manager tests. Version, frame and page counts differ from the defaults of
// EmsEmulation, so an answer taken from a default shows up. The handles 5, 2, 9 are unsorted and
// the middle one is unnamed with no pages.
EmsEmulation three_handles()
{
    EmsEmulation settings;
    settings.device = ems_name_field("EMMXXXX0");
    settings.version = 0x32;
    settings.frame = 0xE000;
    settings.total_pages = 64;
    settings.free_pages = 32;
    settings.handles = {{5, ems_name_field("FIVE"), 3}, {2, ems_name_field(""), 0}, {9, ems_name_field("NINE"), 12}};
    return settings;
}

TEST(EmulatedExpandedMemory, AnswersFromItsSettings)
{
    EmulatedExpandedMemory ems(three_handles());
    EXPECT_EQ(ems_name_field("EMMXXXX0"), ems.vector_segment_name());
    const auto frame = ems.get_page_frame();
    EXPECT_EQ(0, frame.ah);
    EXPECT_EQ(0xE000, frame.bx);
    const auto counts = ems.get_page_counts();
    EXPECT_EQ(0, counts.ah);
    // BX carries the unallocated pages and DX the total; the different values 32 and 64 reveal a
    // swap.
    EXPECT_EQ(32, counts.bx);
    EXPECT_EQ(64, counts.dx);
    const auto version = ems.get_version();
    EXPECT_EQ(0, version.ah);
    EXPECT_EQ(0x32, version.al);
    const auto count = ems.get_handle_count();
    EXPECT_EQ(0, count.ah);
    // Three listed handles and the manager's own handle 0 make 4.
    EXPECT_EQ(4, count.bx);
}

TEST(EmulatedExpandedMemory, HandlePagesOfOpenAndUnknownHandles)
{
    EmulatedExpandedMemory ems(three_handles());
    const auto five = ems.get_handle_pages(5);
    EXPECT_EQ(0, five.ah);
    EXPECT_EQ(3, five.bx);
    const auto nine = ems.get_handle_pages(9);
    EXPECT_EQ(0, nine.ah);
    EXPECT_EQ(12, nine.bx);
    // Handle 0 is not in the settings, so the manager has to answer for it itself. It reports 0
    // pages just as the unknown handle below does; AH alone tells them apart.
    const auto own = ems.get_handle_pages(0);
    EXPECT_EQ(0, own.ah);
    EXPECT_EQ(0, own.bx);
    const auto unknown = ems.get_handle_pages(3);
    EXPECT_EQ(ems_status_invalid_handle, unknown.ah);
    EXPECT_EQ(0, unknown.bx);
}

TEST(EmulatedExpandedMemory, DirectoryHoldsHandleZeroThenTheHandlesInFileOrder)
{
    EmulatedExpandedMemory ems(three_handles());
    EmsHandleTable table;
    // Every entry starts with a marker, so that entries the call leaves alone can be told from
    // entries it writes.
    table.fill({0x7777, ems_name_field("OLD")});
    const auto reply = ems.get_handle_directory(table);
    EXPECT_EQ(0, reply.ah);
    EXPECT_EQ(4, reply.al);
    EXPECT_EQ(0, table[0].handle);
    EXPECT_EQ(ems_name_field(""), table[0].name);
    // Listed handles are shifted by one place because handle 0 takes entry 0: the first listed, 5,
    // is in entry 1.
    EXPECT_EQ(5, table[1].handle);
    EXPECT_EQ(ems_name_field("FIVE"), table[1].name);
    EXPECT_EQ(2, table[2].handle);
    EXPECT_EQ(ems_name_field(""), table[2].name);
    EXPECT_EQ(9, table[3].handle);
    EXPECT_EQ(ems_name_field("NINE"), table[3].name);
    // Entry 4 is the first after the four written ones and entry 254 the last of the table; both
    // must keep the marker.
    EXPECT_EQ(0x7777, table[4].handle);
    EXPECT_EQ(0x7777, table[254].handle);
}

TEST(EmulatedExpandedMemory, FailingFunctionsAnswerStatus80hAndWriteNothing)
{
    auto settings = three_handles();
    settings.failing_functions = {0x41, 0x42, 0x4B, 0x54};
    EmulatedExpandedMemory ems(settings);
    // The three replies are collected first and then checked alike, since a failing function has
    // zeros in its other registers whatever it would normally return.
    for (const auto& reply : {ems.get_page_frame(), ems.get_page_counts(), ems.get_handle_count()}) {
        EXPECT_EQ(ems_status_internal_error, reply.ah);
        EXPECT_EQ(0, reply.bx);
        EXPECT_EQ(0, reply.dx);
    }
    EmsHandleTable table;
    table.fill({0x7777, ems_name_field("OLD")});
    EXPECT_EQ(ems_status_internal_error, ems.get_handle_directory(table).ah);
    // The marker must survive even in entry 0, which a successful call writes first.
    EXPECT_EQ(0x7777, table[0].handle);
    EXPECT_EQ(ems_name_field("OLD"), table[0].name);
    // Functions 46h and 4Ch cannot be listed as failing, so they answer normally beside the four
    // that fail.
    EXPECT_EQ(0x32, ems.get_version().al);
    EXPECT_EQ(3, ems.get_handle_pages(5).bx);
}

TEST(ReadEmsEmulation, ReadsTheFileWhole)
{
    FakeFileService files;
    // The version line starts after more than 10,000 bytes, so a reader that stops after a small
    // first block misses it.
    std::string text = "pages 9 8\n";
    text += std::string(10000, '#') + "\nversion 33\n";
    // Pads the text to exactly the limit: 10,022 bytes so far, then 1,038,553 '#' and a line end
    // make 1,048,576. This size must still be accepted.
    text += std::string(ems_max_file_size - text.size() - 1, '#') + "\n";
    files.offered["/ems/manager.ems"] = {text};
    const auto file = read_ems_emulation(files, "/ems/manager.ems");
    ASSERT_TRUE(file);
    EXPECT_EQ(9, file->total_pages);
    EXPECT_EQ(0x33, file->version);
}

TEST(ReadEmsEmulation, AFileThatCannotBeReadIsAProblemOnLineZero)
{
    FakeFileService files;
    files.not_files.insert("/ems/sub");
    // The bytes before the failure are valid settings, so a reader that treated the failure as the
    // end of the file would wrongly succeed.
    files.offered["/ems/broken.ems"] = {"pages 9 8\n", std::nullopt, "Input/output error"};
    // One byte over the limit, the smallest size that must be refused.
    files.offered["/ems/large.ems"] = {std::string(ems_max_file_size + 1, '#')};
    // A missing file "cannot be opened" but a directory "cannot be read", although the fake
    // refuses both in open_input; the two refusals differ in their error kind.
    const std::pair<const char*, const char*> cases[] = {
        {"/ems/missing.ems", "cannot be opened (No such file or directory)"},
        {"/ems/large.ems", "is too large (1048577 bytes; at most 1048576)"},
        {"/ems/sub", "cannot be read (Is a directory)"},
        {"/ems/broken.ems", "cannot be read (Input/output error)"},
    };
    for (const auto& [path, what] : cases) {
        const auto file = read_ems_emulation(files, path);
        ASSERT_FALSE(file) << path;
        EXPECT_EQ(0u, file.error().line) << path;
        EXPECT_EQ(what, file.error().what) << path;
    }
}

TEST(PrintableBytes, EscapesEveryByteOutsidePrintableAscii)
{
    // Space and '~' are the first and last printable ASCII characters, so both ends of the range
    // stay unescaped.
    EXPECT_EQ("a b~", printable_bytes("a b~"));
    // The length 5 is given because the text starts with a zero byte; without it the view would be
    // empty.
    EXPECT_EQ("\\x00\\x0A\\x0D\\x7F\\xFF", printable_bytes(std::string_view("\0\n\r\x7F\xFF", 5)));
}

} // namespace
} // namespace platform
