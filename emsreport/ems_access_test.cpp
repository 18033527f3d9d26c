/*
 * Checks the detection and the status-checking queries against a fake manager whose replies are
 * set register by register. The fake also records its calls, so the tests pin which functions are
 * used, in what order and how often.
 */
#include "emsreport/ems_access.h"
#include "platform/fake/fake_ems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emsreport {
namespace {

using platform::FakeExpandedMemory;

TEST(EmsInstalled, OnlyTheExactDeviceNameCounts)
{
    // The two short names are filled up to 8 bytes with NULs, so they fail on a byte that is not
    // the expected one, not on their length.
    const std::vector<std::pair<std::string, bool>> cases{
        {"EMMXXXX0", true},  {"EMMXXXX1", false}, {"XMMXXXX0", false},
        {"emmxxxx0", false}, {"EMMXXXX", false},  {"", false},
    };
    for (const auto& [name, installed] : cases) {
        FakeExpandedMemory ems;
        ems.segment_name = platform::ems_name_field(name);
        EXPECT_EQ(installed, ems_installed(ems)) << name;
        EXPECT_EQ(std::vector<std::string>{"name"}, ems.calls) << "detection calls no EMS function";
    }
}

TEST(StatusCheckingQueries, TakeTheirRegisterOnSuccess)
{
    FakeExpandedMemory ems;
    // The register that is not wanted gets a value of its own, so that reading the wrong one would
    // show.
    ems.page_frame = {.bx = 0xC000, .dx = 0x1111};
    ems.page_counts = {.bx = 32, .dx = 64};
    ems.handle_count = {.bx = 5, .dx = 0x2222};
    EXPECT_EQ(0xC000, ems_page_frame(ems));
    EXPECT_EQ(64, ems_total_pages(ems));
    EXPECT_EQ(32, ems_free_pages(ems));
    EXPECT_EQ(5, ems_handle_count(ems));
    EXPECT_EQ((std::vector<std::string>{"41h", "42h", "42h", "4Bh"}), ems.calls);
}

TEST(StatusCheckingQueries, AnyNonZeroStatusGivesMinusOne)
{
    // 0x01 has its high bit clear: the test is for any value but 0, not for the high bit. The
    // other registers still hold plausible values, which must not come through.
    for (const std::uint8_t status : {0x80, 0x84, 0x01}) {
        FakeExpandedMemory ems;
        ems.page_frame = {.ah = status, .bx = 0xC000};
        ems.page_counts = {.ah = status, .bx = 32, .dx = 64};
        ems.handle_count = {.ah = status, .bx = 5};
        EXPECT_EQ(0xFFFF, ems_page_frame(ems));
        EXPECT_EQ(0xFFFF, ems_total_pages(ems));
        EXPECT_EQ(0xFFFF, ems_free_pages(ems));
        EXPECT_EQ(-1, ems_handle_count(ems));
        EXPECT_EQ((std::vector<std::string>{"41h", "42h", "42h", "4Bh"}), ems.calls) << "one call each, no retry";
    }
}

} // namespace
} // namespace emsreport
