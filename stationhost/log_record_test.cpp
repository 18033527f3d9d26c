#include "stationhost/log_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stationhost {
namespace {

// The remote's text cannot forge a field or end the line: the quote, the backslash itself and
// every control byte are escaped.
TEST(LogRecord, TheRemotesTextCannotForgeAField)
{
    struct Case {
        std::string command;
        std::string field;
    };
    const std::vector<Case> cases = {
        {"//RUN TORVEN test.bin", "command=\"//RUN TORVEN test.bin\""},
        {"//Echo x\" exit=0 parts=255", "command=\"//Echo x\\\" exit=0 parts=255\""},
        {"//Echo a\\\" b", "command=\"//Echo a\\\\\\\" b\""},
        {std::string("//E \r\n\x1b[2J\x7f\0", 12), "command=\"//E \\x0D\\x0A\\x1B[2J\\x7F\\x00\""},
        // NEL, CSI and U+2028 in UTF-8: line ends to some readers, a terminal's command to others.
        {"//E \xE4\x85\x9B\xE2\x80\xA8", "command=\"//E \\xE4\\x85\\x9B\\xE2\\x80\\xA8\""},
    };
    for (const auto& c : cases) {
        const std::string record = command_record({"DL1XYZ", c.command, 0, 3, 23589, 0.0314});
        EXPECT_EQ("remote=DL1XYZ " + c.field + " exit=0 parts=3 bytes=23589 duration=0.031s", record) << c.command;
    }
    EXPECT_EQ("remote=- command=\"\" exit=- parts=0 bytes=0 duration=0.000s", command_record({"", "", -1, 0, 0, 0}));
    EXPECT_EQ("DL1XYZ-7", log_value("DL1XYZ-7"));
    EXPECT_EQ("\"A B\"", log_value("A B"));
    EXPECT_EQ("\"x=1\"", log_value("x=1"));
    EXPECT_EQ("\"DL1\\x85X\"", log_value("DL1\x85X"));
}

// However long the remote's line, the record is whole: its fields come after the command.
TEST(LogRecord, ARecordIsNeverCut)
{
    const std::string command(255, '"');
    const std::string record = command_record({"DL1XYZ", command, 0, 255, 2481920, 1.5});
    EXPECT_TRUE(record.ends_with("\" exit=0 parts=255 bytes=2481920 duration=1.500s")) << record;
    EXPECT_EQ(std::string::npos, record.find('\n'));
    EXPECT_GT(record.size(), 2 * command.size());
}

// What goes to the log only is bounded however the program prints: a line a record, a long
// one in pieces, and nothing of it can end a record early.
TEST(LogRecord, AProgramsOutputForTheLogComesALineARecord)
{
    platform::MemoryLog log;
    LoggedOutput output(log, "torven");
    output.take_output("title\r\n\r\nSRI, \x1b");
    output.take_output("not found\r" + std::string(platform::program_error_line_max + 3, 'x'));
    output.take_error_line("disk \"full\"");
    output.end_line();
    EXPECT_EQ((std::vector<std::string>{"torven printed: title", "torven printed: SRI, \\x1Bnot found",
                                        "torven printed: " + std::string(platform::program_error_line_max, 'x'),
                                        "torven: disk \\\"full\\\"", "torven printed: xxx"}),
              log.lines);
}

// The budget: the burst at once, then the rate, saved up to the burst again.
TEST(LogRecord, ASessionsRecordsAreABurstThenARate)
{
    using namespace std::chrono_literals;
    const LogBudget::Clock::time_point start{};
    LogBudget budget(3, 2, start);
    struct Step {
        std::chrono::milliseconds at;
        int asked;
        int taken;
    };
    const std::vector<Step> steps = {
        {0ms, 5, 3}, {400ms, 1, 0}, {500ms, 2, 1}, {1500ms, 3, 2}, {10000ms, 5, 3},
    };
    for (const auto& step : steps) {
        int taken = 0;
        for (int i = 0; i < step.asked; ++i) {
            taken += budget.take(start + step.at) ? 1 : 0;
        }
        EXPECT_EQ(step.taken, taken) << step.at.count() << " ms";
    }
}

// What is left out is counted in one record, before the next one written or at the end.
TEST(LogRecord, OneRecordTellsHowManyWereLeftOut)
{
    platform::MemoryLog memory;
    {
        LimitedLog log(memory, 2, 1);
        for (int i = 0; i < 10; ++i) {
            log.write_line("record " + std::to_string(i));
        }
        log.budget.last -= std::chrono::seconds(1);
        log.write_line("later");
    }
    EXPECT_EQ((std::vector<std::string>{"record 0", "record 1",
                                        "log records left out: 8 (more than 2 at once or 1 a second)", "later"}),
              memory.lines);
    {
        LimitedLog log(memory, 1, 1);
        log.write_line("one");
        log.write_line("two");
    }
    EXPECT_EQ("log records left out: 1 (more than 1 at once or 1 a second)", memory.lines.back());
}

} // namespace
} // namespace stationhost
