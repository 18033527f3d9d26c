/*
 * Checks the two-argument `run`, which takes no services, so the test supplies just the path and
 * the sink and relies on the named directory not existing on the machine.
 */
#include "emsreport/velorin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace emsreport {
namespace {

const std::string no_ems = "\r\n VELORIN\r\n\r\n Leider kein EMS gefunden!\r\n";

TEST(Run, WithoutAnEmulationFileTheHostHasNoManager)
{
    // Both forms of "no file" must give the same report; the sink is made anew in each pass so
    // that the texts do not add up.
    for (const auto& emulation_file : {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
        platform::StringSink out;
        EXPECT_EQ(0, run(emulation_file, out));
        EXPECT_EQ(no_ems, out.text);
    }
}

TEST(Run, ABadEmulationFileGivesOneLineAndExitCode2)
{
    platform::StringSink out;
    EXPECT_EQ(2, run("/nonexistent/dir/manager.ems", out));
    EXPECT_EQ("velorin: EMS_EMULATION file \"/nonexistent/dir/manager.ems\" cannot be opened "
              "(No such file or directory)\r\n",
              out.text);
}

TEST(Run, ThePathIsShownOnOneLine)
{
    platform::StringSink out;
    EXPECT_EQ(2, run("/nonexistent/two\nlines.ems", out));
    // The newline appears as the four characters \x0A, which keeps the message on one line.
    EXPECT_EQ("velorin: EMS_EMULATION file \"/nonexistent/two\\x0Alines.ems\" cannot be opened "
              "(No such file or directory)\r\n",
              out.text);
}

} // namespace
} // namespace emsreport
