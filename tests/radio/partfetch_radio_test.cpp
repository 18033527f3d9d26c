// partfetch, the remote station's client, fetching from station-host agw over the radio link:
// through the remote's modem, as a station fetches over the air, also when the audio fades.
#include "tests/callers/caller_support.h"
#include "tests/radio/radio_link.h"
#include "tests/radio/station_over_radio.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace radio;

class PartfetchOverRadio : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { callers::skip_for(unavailable()); }
};

TEST_P(PartfetchOverRadio, FetchesAThreePartFileWhole)
{
    RadioLink link({.fade = GetParam(), .seed = 9});
    OverRadio station(link);
    station.offer("TEST.BIN", test_support::random_bytes(3 * part_bytes - 100, 17));
    station.start_host();

    const test_support::ScratchDir scratch;
    const std::string into = scratch.path + "/received";
    ASSERT_TRUE(test_support::make_directory(into));
    const auto fetched = fetch(link, into, {"TEST.BIN"});
    ASSERT_EQ(fetched.exit_code, 0) << fetched.output << link.logs() << station.log();
    EXPECT_EQ(test_support::list_directory(into), std::vector<std::string>{"test.bin"});
    EXPECT_EQ(test_support::read_file_if_open(into + "/test.bin"), station.offered("TEST.BIN"));
    std::printf("%.1f s, %.2f s of processor time, %ld KiB at most\n", fetched.seconds, fetched.cpu_seconds,
                fetched.peak_kib);
}

INSTANTIATE_TEST_SUITE_P(Fades, PartfetchOverRadio, ::testing::Values(0.0, 0.01),
                         [](const auto& info) { return info.param == 0 ? "Clear" : "Fading"; });

} // namespace
