/*
 * Calls the three-argument `run` with in-memory services and checks the exit code, the report text
 * and the paths opened. The fixture keeps the files, a host without a manager and the output for
 * one test. Output is appended to `out`, so a test that runs twice clears it or uses a second
 * sink.
 */
#include "emsreport/reporter.h"

#include "platform/fake/fake_ems.h"
#include "platform/fake/fake_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace emsreport {
namespace {

const std::string no_ems = "\r\n VELORIN\r\n\r\n Leider kein EMS gefunden!\r\n";

class Run : public ::testing::Test {
protected:
    int velorin(std::optional<std::string_view> emulation_file) { return run(emulation_file, {files, host}, out); }

    platform::FakeFileService files;
    platform::NoExpandedMemory host;
    platform::StringSink out;
};

TEST_F(Run, WithoutAnEmulationFileTheHostsManagerIsReported)
{
    EXPECT_EQ(0, velorin(std::nullopt));
    EXPECT_EQ(no_ems, out.text);
    // Without an emulation file the file service must not be touched.
    EXPECT_TRUE(files.opened.empty());

    // A host that has a manager shows that the passed service is really asked; the text for a
    // missing one could also come from a fixed message.
    platform::FakeExpandedMemory manager;
    manager.handle_count = {.bx = 1};
    platform::StringSink report;
    EXPECT_EQ(0, run(std::nullopt, {files, manager}, report));
    EXPECT_NE(std::string::npos, report.text.find("  Version des Treibers  : 4.0\r\n"));
}

TEST_F(Run, TheEmulationFileIsReadThroughTheFileService)
{
    files.offered["/ems/manager.ems"] = {"version 32\npages 3 1\nhandle 5 RAMDISK 2\n"};
    EXPECT_EQ(0, velorin("/ems/manager.ems"));
    EXPECT_EQ(std::vector<std::string>{"/ems/manager.ems"}, files.opened);
    EXPECT_NE(std::string::npos, out.text.find("  Version des Treibers  : 3.2\r\n"));
    // RAMDISK has seven characters, so one zero byte fills the eight-byte name field. It is added
    // as a char because a literal would end there. Two pages of 16384 bytes give 32768.
    EXPECT_NE(std::string::npos, out.text.find(std::string("         5    RAMDISK") + '\0' + "      2   32768\r\n"));
}

TEST_F(Run, ABadEmulationFileGivesOneLineAndExitCode2)
{
    EXPECT_EQ(2, velorin("/nonexistent/dir/manager.ems"));
    EXPECT_EQ("velorin: EMS_EMULATION file \"/nonexistent/dir/manager.ems\" cannot be opened "
              "(No such file or directory)\r\n",
              out.text);

    out.text.clear();
    files.offered["/ems/bad.ems"] = {"version 40\nversion 4G\n"};
    EXPECT_EQ(2, velorin("/ems/bad.ems"));
    EXPECT_EQ("velorin: EMS_EMULATION file \"/ems/bad.ems\", line 2: version is given twice (first on line 1)\r\n",
              out.text);
}

TEST_F(Run, ThePathIsShownOnOneLine)
{
    EXPECT_EQ(2, velorin("/nonexistent/two\nlines.ems"));
    EXPECT_EQ("velorin: EMS_EMULATION file \"/nonexistent/two\\x0Alines.ems\" cannot be opened "
              "(No such file or directory)\r\n",
              out.text);
}

} // namespace
} // namespace emsreport
