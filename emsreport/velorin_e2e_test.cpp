// Runs the built velorin without and with an emulated manager and compares its output byte
// for byte, the zero bytes of unnamed handles included.
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// Opens the report whether or not a manager is found.
const std::string banner = "\r\n VELORIN\r\n\r\n";
const std::string no_ems = banner + " Leider kein EMS gefunden!\r\n";

// Gives each test its own directory and settings file. `scratch` must stay declared before `path`,
// because members are initialized in declaration order and `path` is built from it.
class Velorin : public ::testing::Test {
protected:
    test_support::ProgramResult velorin_with(const std::string& settings)
    {
        // The same file is written again on each call, so a test can make several runs, but an
        // earlier run's settings are gone.
        write_file(path, settings);
        return run_program(VELORIN_PROGRAM, {}, {{"EMS_EMULATION", path}});
    }
    ScratchDir scratch;
    const std::string path = scratch.path + "/manager.ems";
};

TEST_F(Velorin, WithoutEmulationTheHostHasNoManager)
{
    // A variable that is unset and one that is set but empty must both select the host, not a file
    // with an empty name.
    for (const auto& environment :
         {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"EMS_EMULATION", ""}}}) {
        const auto result = run_program(VELORIN_PROGRAM, {}, environment);
        EXPECT_EQ(no_ems, result.output);
        EXPECT_EQ(0, result.exit_code);
    }
}

TEST_F(Velorin, ReportsTheSampleManager)
{
    // The two arguments are passed to show that they change nothing in the report.
    const auto result =
        run_program(VELORIN_PROGRAM, {"ignored", "arguments"}, {{"EMS_EMULATION", EXAMPLES_DIR "/ems/manager.ems"}});
    // Built from a count, since a string made from the literal "\0" would be empty.
    const std::string nul(1, '\0');
    // The three handles hold 16 + 3 + 32 = 51 pages, which leaves 77 of 128 free; 77 pages of
    // 16384 bytes are 1261568. Handle 2 has no name, so its field is eight zero bytes, while the
    // two seven-letter names are followed by one.
    EXPECT_EQ(banner
                  + "  Version des Treibers  : 4.0\r\n"
                    "  EMS-Framesegment      : D000h\r\n"
                    "  Anzahl der EMS-Seiten : 128 (2097152 Bytes)\r\n"
                    "  Freie EMS-Seiten      : 77 (1261568 Bytes)\r\n"
                    "  Benutzte EMS-Handles  : 3\r\n"
                    "  Tabelle aller benutzen Handles :\r\n"
                    "    Handle    Name     Seiten   Bytes\r\n"
                    "         1    BUFFERS"
                  + nul
                  + "     16   262144\r\n"
                    "         2    "
                  + std::string(8, '\0')
                  + "      3   49152\r\n"
                    "         3    RAMDISK"
                  + nul
                  + "     32   524288\r\n"
                    "\r\n",
              result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST_F(Velorin, DefaultsGiveVersion40FrameD000AndOnlyHandleZero)
{
    const auto result = velorin_with("# every setting at its default\n");
    // Handle 0 is open but not counted as used, so the count is 0 and the table with its heading
    // is left out.
    EXPECT_EQ(banner
                  + "  Version des Treibers  : 4.0\r\n"
                    "  EMS-Framesegment      : D000h\r\n"
                    "  Anzahl der EMS-Seiten : 0 (0 Bytes)\r\n"
                    "  Freie EMS-Seiten      : 0 (0 Bytes)\r\n"
                    "  Benutzte EMS-Handles  : 0\r\n"
                    "\r\n",
              result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST_F(Velorin, ADeviceNameDifferingInItsLastByteIsNoManager)
{
    // The name differs from EMMXXXX0 in the eighth byte, so a comparison that stopped after seven
    // would accept it. The valid pages and handle lines make sure there would be something to
    // report by mistake.
    const auto result = velorin_with("device EMMXXXX1\npages 64 32\nhandle 1 A 1\n");
    EXPECT_EQ(no_ems, result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST_F(Velorin, FailingFunctionsShowTheirFailureValues)
{
    // Functions 41h (page frame) and 42h (page counts) fail although the file sets both values, so
    // FFFFh and 65535 must appear instead of A, 3 and 1. 65535 * 16384 = 1073725440 also needs
    // more than 16 bits. The handle functions still work, and the CR LF line ends must be
    // accepted.
    const auto result = velorin_with("version 32\r\nframe A\r\npages 3 1\r\n"
                                     "fail 42\r\nfail 41\r\nhandle 9 X 1\r\n");
    EXPECT_EQ(banner
                  + "  Version des Treibers  : 3.2\r\n"
                    "  EMS-Framesegment      : FFFFh\r\n"
                    "  Anzahl der EMS-Seiten : 65535 (1073725440 Bytes)\r\n"
                    "  Freie EMS-Seiten      : 65535 (1073725440 Bytes)\r\n"
                    "  Benutzte EMS-Handles  : 1\r\n"
                    "  Tabelle aller benutzen Handles :\r\n"
                    "    Handle    Name     Seiten   Bytes\r\n"
                    "         9    X"
                  + std::string(7, '\0')
                  + "      1   16384\r\n"
                    "\r\n",
              result.output);

    // With function 41h working, frame A is read as hexadecimal and shown as 0Ah, not padded to
    // four digits. The failed handle count shows as -2, which fits a count of -1 less one for
    // handle 0, and no table may follow.
    const auto no_count = velorin_with("frame A\nfail 4B\nhandle 9 X 1\n");
    EXPECT_NE(std::string::npos, no_count.output.find("  EMS-Framesegment      : 0Ah\r\n"));
    EXPECT_NE(std::string::npos, no_count.output.find("  Benutzte EMS-Handles  : -2\r\n\r\n"));
    EXPECT_EQ(std::string::npos, no_count.output.find("Tabelle"));

    // When the directory function 54h fails, the count of 2 and the table heading stay. The blank
    // line directly after the heading proves that no rows were printed.
    const auto no_directory = velorin_with("fail 54\nhandle 9 X 1\nhandle 4 Y 2\n");
    EXPECT_NE(std::string::npos, no_directory.output.find("  Benutzte EMS-Handles  : 2\r\n"
                                                          "  Tabelle aller benutzen Handles :\r\n"
                                                          "    Handle    Name     Seiten   Bytes\r\n"
                                                          "\r\n"));
    EXPECT_EQ(0, no_directory.exit_code);
}

TEST_F(Velorin, ABadFileGivesOneLineNamingItAndExitCode2)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"version 40\nvolume 3\n", ", line 2: unknown keyword \"volume\" (known: device, version, frame, pages, "
                                   "handle, fail)"},
        {"pages 64 x\n", ", line 1: pages \"x\" is not a decimal number"},
        {"frame 12345\n", ", line 1: frame \"12345\" is out of range 0..FFFF"},
        {"handle 1 A 1\n\nhandle 1 B 2\n", ", line 3: handle 1 is given twice (first on line 1)"},
        {"version 40\r\nversion 32\r\n", ", line 2: version is given twice (first on line 1)"},
        {"handle 0 - 1\n", ", line 1: handle 0 is the manager's own handle, always open; listed handles "
                           "start at 1"},
        {"handle 2 LONGNAME9 1\n", ", line 1: handle name \"LONGNAME9\" is longer than 8 characters"},
    };
    for (const auto& [settings, problem] : cases) {
        const auto result = velorin_with(settings);
        // Comparing the whole output also shows that no banner or partial report came before the
        // message.
        EXPECT_EQ("velorin: EMS_EMULATION file \"" + path + "\"" + problem + "\r\n", result.output) << settings;
        EXPECT_EQ(2, result.exit_code) << settings;
    }

    // 254 listed handles and handle 0 fill the 255 directory entries, so the problem must be found
    // at the 255th line and not earlier.
    std::string many;
    for (int handle = 1; handle <= 255; ++handle) {
        many += "handle " + std::to_string(handle) + " - 0\n";
    }
    const auto result = velorin_with(many);
    EXPECT_EQ("velorin: EMS_EMULATION file \"" + path
                  + "\", line 255: more than 254 handles: the directory holds 255 entries, handle 0 among them\r\n",
              result.output);
    EXPECT_EQ(2, result.exit_code);
}

TEST_F(Velorin, AFileThatCannotBeReadGivesOneLineAndExitCode2)
{
    const auto missing = run_program(VELORIN_PROGRAM, {}, {{"EMS_EMULATION", scratch.path + "/none.ems"}});
    EXPECT_EQ("velorin: EMS_EMULATION file \"" + scratch.path
                  + "/none.ems\" cannot be opened (No such file or directory)\r\n",
              missing.output);
    EXPECT_EQ(2, missing.exit_code);

    // A directory gets past the open and fails on reading, hence the other wording than for the
    // missing file.
    const auto folder = run_program(VELORIN_PROGRAM, {}, {{"EMS_EMULATION", scratch.path}});
    EXPECT_EQ("velorin: EMS_EMULATION file \"" + scratch.path + "\" cannot be read (Is a directory)\r\n",
              folder.output);
    EXPECT_EQ(2, folder.exit_code);
}

TEST_F(Velorin, OnlyARegularFileOfAtMostOneMebibyteIsRead)
{
    const std::string fifo = scratch.path + "/fifo.ems";
    // Skipping here leaves out the size case too, although that one needs no FIFO.
    if (!test_support::make_fifo(fifo)) {
        GTEST_SKIP() << "needs a FIFO and /dev/zero, which only POSIX hosts have";
    }
    const std::string large = scratch.path + "/large.ems";
    // One byte over the limit of 1024 * 1024 = 1048576, the smallest size that must be refused.
    write_file(large, std::string(1024 * 1024 + 1, '\0'));
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "cannot be read (not a regular file)"},
        {"/dev/zero", "cannot be read (not a regular file)"},
        {large, "is too large (1048577 bytes; at most 1048576)"},
    };
    for (const auto& [file, problem] : cases) {
        // Opening a FIFO without a writer can block, and /dev/zero has no end. The five-second
        // limit turns such a hang into a failed check.
        const auto result = run_program(VELORIN_PROGRAM, {}, {{"EMS_EMULATION", file}}, "", std::chrono::seconds(5));
        EXPECT_FALSE(result.timed_out) << file;
        EXPECT_EQ("velorin: EMS_EMULATION file \"" + file + "\" " + problem + "\r\n", result.output);
        EXPECT_EQ(2, result.exit_code) << file;
    }
}

} // namespace
