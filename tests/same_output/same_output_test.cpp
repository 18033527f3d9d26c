// The same inputs give the same bytes on every host: each case runs one tool in a fresh
// working directory (offer/ holding the sample offer with a fixed time stamp, out/ for part
// files, manager.ems), with relative paths so that even messages naming a path read alike,
// and compares standard output, the exit code and every part file with expected/CASE.out,
// expected/CASE.exit and expected/CASE.PARTNAME. The Linux build wrote those files; after a deliberate change of
// output, the Linux build's run of this test with STATION_RECORD_SAME_OUTPUT=1 writes them anew.
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::list_directory;
using test_support::read_file;
using test_support::write_file;
using Environment = std::map<std::string, std::string>;

constexpr std::time_t may_day_2024 = 1'714'566'896; // 2024-05-01 12:34:56 UTC

struct Case {
    const char* name; ///< the expected files are expected/NAME.out, NAME.exit and NAME.PARTNAME
    const char* program;
    std::vector<std::string> args;
    Environment environment;
};

// Names each case in test lists and messages by its expected files.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const Environment offer{{"SERVINDIR", "offer"}, {"SERVOUTDIR", "out"}, {"TZ", "UTC0"}};

const Case cases[] = {
    {"torven_usage", TORVEN_PROGRAM, {}, offer},
    {"torven_readme", TORVEN_PROGRAM, {"readme.txt"}, offer},
    {"torven_test_bin", TORVEN_PROGRAM, {"TEST.BIN"}, offer},
    {"torven_control_bytes", TORVEN_PROGRAM, {"CTRL.BIN"}, offer},
    {"torven_not_found", TORVEN_PROGRAM, {"*.*"}, offer},
    {"torven_utf8_name",
     TORVEN_PROGRAM,
     {"\xC3\xBC"
      "BER.TXT"},
     offer},
    {"torven_empty", TORVEN_PROGRAM, {"EMPTY.TXT"}, offer},
    {"torven_no_output_dir", TORVEN_PROGRAM, {"README.TXT"}, {{"SERVINDIR", "offer"}, {"SERVOUTDIR", "absent"}}},
    {"lismet_all", LISMET_PROGRAM, {"*.*"}, offer},
    {"lismet_pattern", LISMET_PROGRAM, {"t*.b?n"}, offer},
    {"lismet_usage", LISMET_PROGRAM, {"?"}, offer},
    {"lismet_utf8", LISMET_PROGRAM, {"\xC3\xBC*.*"}, offer},
    {"qth_one_place", QTH_PROGRAM, {"jn48kp", "x", "x", "x"}, {}},
    {"qth_two_places", QTH_PROGRAM, {"jn48aa", "9", "east", "48", "30", "north", "x", "x", "x"}, {}},
    {"qth_far_south_west", QTH_PROGRAM, {"FF44AB", "x", "x", "x"}, {{"QTH", "RE78IR"}}},
    {"qth_qra", QTH_PROGRAM, {"ei25e", "174", "west", "36", "51", "south", "x", "x", "x"}, {}},
    {"qth_usage", QTH_PROGRAM, {"jn48kp"}, {}},
    {"velorin_none", VELORIN_PROGRAM, {}, {}},
    {"velorin_manager", VELORIN_PROGRAM, {}, {{"EMS_EMULATION", "manager.ems"}}},
    {"velorin_missing_file", VELORIN_PROGRAM, {}, {{"EMS_EMULATION", "missing.ems"}}},
};

// Every byte value, CR LF, lone LF and 0x1A among them, which a text-mode read would change.
std::string control_bytes()
{
    std::string bytes;
    for (int round = 0; round < 3; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes += static_cast<char>(value);
        }
        bytes += "\r\n\n\x1A\x1A\r";
    }
    return bytes;
}

std::string expected_path(const std::string& file)
{
    return std::string(EXPECTED_DIR) + "/" + file;
}

// expected/ holds NAME.out, NAME.exit and the part files as NAME.PARTNAME.
std::map<std::string, std::string> expected_files(const std::string& name)
{
    std::map<std::string, std::string> files;
    for (const auto& file : list_directory(EXPECTED_DIR)) {
        if (file.starts_with(name + ".")) {
            files[file] = read_file(expected_path(file));
        }
    }
    return files;
}

struct SameOutput : ::testing::TestWithParam<Case> {};

TEST_P(SameOutput, AsTheLinuxBuildWroteIt)
{
    const auto& c = GetParam();
    const test_support::ScratchDir scratch;
    ASSERT_TRUE(test_support::make_directory(scratch.path + "/offer"));
    ASSERT_TRUE(test_support::make_directory(scratch.path + "/out"));
    const std::map<std::string, std::string> offered{
        {"README.TXT", read_file(EXAMPLES_DIR "/offer/README.TXT")},
        {"TEST.BIN", read_file(EXAMPLES_DIR "/offer/TEST.BIN")},
        {"CTRL.BIN", control_bytes()},
        {"EMPTY.TXT", ""},
        {"\xC3\xBC"
         "BER.TXT",
         "a name beyond ASCII, in UTF-8\n"},
    };
    for (const auto& [name, bytes] : offered) {
        write_file(scratch.path + "/offer/" + name, bytes);
        ASSERT_TRUE(test_support::set_modified(scratch.path + "/offer/" + name, may_day_2024));
    }
    write_file(scratch.path + "/manager.ems", read_file(EXAMPLES_DIR "/ems/manager.ems"));

    const auto result = test_support::run_program(c.program, c.args, c.environment, scratch.path);
    std::map<std::string, std::string> produced{
        {std::string(c.name) + ".out", result.output},
        {std::string(c.name) + ".exit", std::to_string(result.exit_code) + "\n"}};
    for (const auto& part : list_directory(scratch.path + "/out")) {
        produced[std::string(c.name) + "." + part] = read_file(scratch.path + "/out/" + part);
    }

    if (std::getenv("STATION_RECORD_SAME_OUTPUT") != nullptr) {
        for (const auto& [file, bytes] : produced) {
            write_file(expected_path(file), bytes);
        }
        GTEST_SKIP() << "recorded " << produced.size() << " files into " << EXPECTED_DIR;
    }
    EXPECT_EQ(expected_files(c.name), produced);
}

INSTANTIATE_TEST_SUITE_P(EveryTool, SameOutput, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
