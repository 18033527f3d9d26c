/*
 * Compares the report with exact text, using a fake manager for the replies and a string sink for
 * the output. Most tests set replies on the fixture's `ems` and then call `report`, or
 * `after_handle_line` when only the table matters. Tests that try several values build a new
 * manager and sink for each, so one report cannot satisfy the check of another. Some also look at
 * the recorded calls, because a query that should not be made leaves no trace in the text.
 */
#include "emsreport/report.h"
#include "platform/fake/fake_ems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace emsreport {
namespace {

using platform::EmsHandleEntry;

// As it arrives in the sink, with each line feed of the report turned into CR LF.
const std::string banner = "\r\n VELORIN\r\n\r\n";

// One of the report's lines 5 to 9, as `write_report` should write it.
std::string line(std::string_view text)
{
    return std::string(text) + "\r\n";
}

class Report : public ::testing::Test {
protected:
    // Also checks the exit code, which is 0 with or without a manager. The text collects in `out`,
    // so this is called once per test; `out.text` can still be searched afterwards.
    std::string report()
    {
        EXPECT_EQ(0, write_report(ems, handle_table, out));
        return out.text;
    }
    // The part of the report after the handle line.
    std::string after_handle_line()
    {
        const auto text = report();
        const auto at = text.find("  Benutzte EMS-Handles  : ");
        // If the handle line is missing, the whole report comes back, so that the failed
        // comparison shows what was written.
        return at == std::string::npos ? text : text.substr(text.find('\n', at) + 1);
    }
    platform::FakeExpandedMemory ems;
    platform::EmsHandleTable handle_table{};
    platform::StringSink out;
};

TEST_F(Report, WithoutManagerSaysSoAfterTheBanner)
{
    ems.segment_name = platform::ems_name_field("EMMXXXX1");
    EXPECT_EQ(banner + " Leider kein EMS gefunden!\r\n", report());
    EXPECT_EQ(std::vector<std::string>{"name"}, ems.calls);
}

TEST_F(Report, HandlesZeroOneAndTwoGiveTwoRowsInTheManagersOrder)
{
    ems.version = {.al = 0x40};
    ems.page_frame = {.bx = 0xD000};
    ems.page_counts = {.bx = 1, .dx = 3};
    ems.handle_count = {.bx = 3};
    // Handle 2 stands before handle 1, and the rows must keep that order. An empty name becomes 8
    // NUL bytes, and BUFFERS gets one.
    ems.directory = {{0, {}}, {2, platform::ems_name_field("")}, {1, platform::ems_name_field("BUFFERS")}};
    // The reply for handle 2 reports an error, yet its 7 pages are shown, as 7 × 16384 = 114688
    // bytes: this query ignores the status.
    ems.handle_pages = {{1, {.bx = 3}}, {2, {.ah = 0x80, .bx = 7}}};
    // Built by count, because a string made from a literal would end at the NUL.
    const std::string nul(1, '\0');
    EXPECT_EQ(banner
                  + "  Version des Treibers  : 4.0\r\n"
                    "  EMS-Framesegment      : D000h\r\n"
                    "  Anzahl der EMS-Seiten : 3 (49152 Bytes)\r\n"
                    "  Freie EMS-Seiten      : 1 (16384 Bytes)\r\n"
                    "  Benutzte EMS-Handles  : 2\r\n"
                    "  Tabelle aller benutzen Handles :\r\n"
                    "    Handle    Name     Seiten   Bytes\r\n"
                    "         2    "
                  + std::string(8, '\0')
                  + "      7   114688\r\n"
                    "         1    BUFFERS"
                  + nul
                  + "      3   49152\r\n"
                    "\r\n",
              report());
    // 42h is called twice, for the total and for the free pages. The directory comes before the
    // page queries, which follow the order of the rows.
    EXPECT_EQ((std::vector<std::string>{"name", "46h", "41h", "42h", "42h", "4Bh", "54h", "4Ch 2", "4Ch 1"}),
              ems.calls);
}

TEST_F(Report, ColumnsLineUpUnderTheirHeadings)
{
    ems.handle_count = {.bx = 2};
    // The largest handle and page count, with a name that fills its field: the widest row the
    // table can need.
    ems.directory = {{0, {}}, {65535, platform::ems_name_field("ABCDEFGH")}};
    ems.handle_pages = {{65535, {.bx = 65535}}};
    const std::string column = "    Handle    Name     Seiten   Bytes";
    const std::string row = "     65535    ABCDEFGH  65535   1073725440";
    EXPECT_EQ("  Tabelle aller benutzen Handles :\r\n" + column + "\r\n" + row + "\r\n\r\n", after_handle_line());
    // From column 1: the handle ends in 10, the name starts in 15, the pages end in 29, the bytes start in 33.
    EXPECT_EQ(column.find("Handle") + 6, row.find("65535") + 5);
    EXPECT_EQ(column.find("Name"), row.find("ABCDEFGH"));
    // `rfind` finds the pages and `find` the handle, as both read 65535 here.
    EXPECT_EQ(column.find("Seiten") + 6, row.rfind("65535") + 5);
    EXPECT_EQ(column.find("Bytes"), row.find("1073725440"));
    // Counted from 0, so this is column 33.
    EXPECT_EQ(32u, column.find("Bytes"));
}

TEST_F(Report, VersionNibblesAreDecimal)
{
    for (const auto& [byte, shown] : std::vector<std::pair<std::uint8_t, std::string>>{
             {0x40, "4.0"}, {0x32, "3.2"}, {0x00, "0.0"}, {0xFF, "15.15"}}) {
        platform::FakeExpandedMemory manager;
        // The failing status must not matter, as the version is taken without looking at it.
        manager.version = {.ah = 0x84, .al = byte};
        platform::StringSink text;
        write_report(manager, handle_table, text);
        // The line end is part of the text searched for, so a version with further digits would
        // not pass.
        EXPECT_NE(std::string::npos, text.text.find(line("  Version des Treibers  : " + shown))) << shown;
    }
}

TEST_F(Report, FrameSegmentInHexWithAtLeastTwoDigits)
{
    // A frame of 0 has no digits and leaves only the "h". The failing reply shows as FFFFh, not as
    // the D000 still in its register.
    for (const auto& [frame, shown] :
         std::vector<std::pair<platform::EmsReply, std::string>>{{{.bx = 0xD000}, "D000h"},
                                                                 {{.bx = 0x000A}, "0Ah"},
                                                                 {{.bx = 0x00F0}, "F0h"},
                                                                 {{.bx = 0}, "h"},
                                                                 {{.ah = 0x80, .bx = 0xD000}, "FFFFh"}}) {
        platform::FakeExpandedMemory manager;
        manager.page_frame = frame;
        platform::StringSink text;
        write_report(manager, handle_table, text);
        EXPECT_NE(std::string::npos, text.text.find(line("  EMS-Framesegment      : " + shown))) << shown;
    }
}

TEST_F(Report, FailingPageCountsShowAs65535PagesEach)
{
    // The 1 and the 3 must not appear. Both figures become 65535, and 65535 × 16384 = 1073725440.
    ems.page_counts = {.ah = 0x80, .bx = 1, .dx = 3};
    const auto text = report();
    EXPECT_NE(std::string::npos, text.find(line("  Anzahl der EMS-Seiten : 65535 (1073725440 Bytes)")));
    EXPECT_NE(std::string::npos, text.find(line("  Freie EMS-Seiten      : 65535 (1073725440 Bytes)")));
}

TEST_F(Report, OnlyHandleZeroGivesNoTable)
{
    ems.handle_count = {.bx = 1};
    // The directory has an entry to show, so an empty rest proves that the count decided against
    // the table.
    ems.directory = {{0, {}}, {1, platform::ems_name_field("STRAY")}};
    EXPECT_EQ("\r\n", after_handle_line());
    EXPECT_NE(std::string::npos, out.text.find(line("  Benutzte EMS-Handles  : 0")));
    // The manager is not even asked for its directory.
    EXPECT_EQ(std::count(ems.calls.begin(), ems.calls.end(), "54h"), 0);
}

TEST_F(Report, FailingHandleCountShowsMinusTwoAndNoTable)
{
    ems.handle_count = {.ah = 0x80, .bx = 3};
    ems.directory = {{0, {}}, {1, platform::ems_name_field("STRAY")}};
    EXPECT_EQ("\r\n", after_handle_line());
    // The failed query gives −1, and taking off the manager's own handle makes it −2.
    EXPECT_NE(std::string::npos, out.text.find(line("  Benutzte EMS-Handles  : -2")));
}

TEST_F(Report, ANegativeHandleCountIsSignedAndGivesNoTable)
{
    // 0x8000 is −32768 as a signed 16-bit value. The subtraction is done in `int`, so it gives
    // −32769 and does not wrap round to 32767.
    ems.handle_count = {.bx = 0x8000};
    EXPECT_EQ("\r\n", after_handle_line());
    EXPECT_NE(std::string::npos, out.text.find(line("  Benutzte EMS-Handles  : -32769")));
}

TEST_F(Report, HandleFieldsAreClearedBeforeTheDirectoryIsWritten)
{
    // What an earlier directory left must not show when the manager writes nothing.
    handle_table.fill(EmsHandleEntry{7, platform::ems_name_field("STALE")});
    // More than one handle, so that the table is entered although the directory call then fails.
    ems.handle_count = {.bx = 3};
    ems.directory_status = 0x84;
    // The failure is not reported: the headings appear with no row beneath them.
    EXPECT_EQ("  Tabelle aller benutzen Handles :\r\n"
              "    Handle    Name     Seiten   Bytes\r\n"
              "\r\n",
              after_handle_line());
    EXPECT_TRUE(std::all_of(handle_table.begin(), handle_table.end(),
                            [](const EmsHandleEntry& entry) { return entry.handle == 0; }));
    EXPECT_EQ(platform::ems_name_field("STALE"), handle_table[0].name) << "the name fields are left as they are";
}

TEST_F(Report, EveryEntryOfAFullDirectoryGetsARow)
{
    ems.handle_count = {.bx = 255};
    // Handles 0 to 254: the first is the manager's own and gets no row, which leaves 254.
    for (std::uint16_t handle = 0; handle < 255; ++handle) {
        ems.directory.push_back({handle, platform::ems_name_field("H")});
        ems.handle_pages[handle] = {.bx = 1};
    }
    const auto text = after_handle_line();
    // The three other line ends belong to the table's title, its headings and the closing blank
    // line.
    EXPECT_EQ(254, std::count(text.begin(), text.end(), '\n') - 3);
    // The last row is followed directly by the blank line, so nothing comes after handle 254.
    EXPECT_NE(std::string::npos, text.find("\r\n       254    H" + std::string(7, '\0') + "      1   16384\r\n\r\n"));
}

TEST(HexText, DigitsFromTheMostSignificantNonZeroOne)
{
    // 0x0A and 0x0F need the leading zero, and 0x10 is the first value that does not. 0 and −1
    // give no digits, and 0x7FFFFFFF, the largest value, uses all eight.
    const std::vector<std::pair<std::int32_t, std::string>> cases{
        {0xD000, "D000"}, {0x0A, "0A"},     {0x12345, "12345"},       {0, ""}, {-1, ""}, {0x0F, "0F"},
        {0x10, "10"},     {0xFFFF, "FFFF"}, {0x7FFFFFFF, "7FFFFFFF"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(text, hex_text(value)) << value;
    }
}

} // namespace
} // namespace emsreport
