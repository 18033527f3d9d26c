// Runs the built qth as the host terminal does: real arguments, a real environment (QTH
// set or not), and the bytes of standard output and the exit code compared.

#include "locator/expected_texts.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using locator::expected::jn48aa_report;
using locator::expected::jn48kp_jo62qm_report;
using locator::expected::jn48kp_report;
using locator::expected::usage_text;

// Runs the program with `value` as QTH. Without a value the map stays empty, whereas an empty
// string still makes an entry, so the two cases remain distinct.
test_support::ProgramResult qth(const std::vector<std::string>& arguments, const std::optional<std::string>& value)
{
    std::map<std::string, std::string> environment;
    if (value) {
        environment["QTH"] = *value;
    }
    return test_support::run_program(QTH_PROGRAM, arguments, environment);
}

TEST(QthProgram, OutputBytesAndExitCodes)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::optional<std::string> qth;
        int code;
        std::string out;
    };
    // The successful rows all end in three further arguments after the places, and with only two
    // the usage text comes back with exit code 1. An empty QTH gives the same report as none. QTH
    // takes a locator but not the degrees form, which is accepted as the second place on the
    // command line. The equal places differ in letter case only, so they decode to the same
    // position and give the one-line report.
    const Case cases[] = {
        {"one place", {"jn48kp", "x", "x", "x"}, std::nullopt, 0, jn48kp_report},
        {"second place from QTH", {"jn48kp", "x", "x", "x"}, "jo62qm", 0, jn48kp_jo62qm_report},
        {"empty QTH", {"jn48kp", "x", "x", "x"}, "", 0, jn48kp_report},
        {"QTH in degrees form", {"jn48aa", "x", "x", "x"}, "9 east 48 30 north", 1, usage_text},
        {"two places, QTH not consulted",
         {"jn48aa", "9", "east", "48", "30", "north", "x", "x", "x"},
         "jo62qm",
         0,
         jn48aa_report},
        {"equal places",
         {"JN48KP", "x", "x", "x"},
         "jn48kp",
         0,
         "qth:    8 52' 30\" East   48 38' 45\" North  -->  JN48KP = EI25e\r\n"},
        {"no arguments", {}, "jn48kp", 1, usage_text},
        {"two trailing arguments only", {"jn48kp", "x", "x"}, std::nullopt, 1, usage_text},
        {"bad second place", {"jn48kp", "EI81e", "x", "x", "x"}, std::nullopt, 1, usage_text},
    };
    for (const auto& c : cases) {
        const auto result = qth(c.arguments, c.qth);
        // Neither check stops the loop, so a wrong exit code still lets the output be compared and
        // the later rows run.
        EXPECT_EQ(c.code, result.exit_code) << c.what;
        EXPECT_EQ(c.out, result.output) << c.what;
    }
}

} // namespace
