// The report computed in DoubleDouble, the arithmetic of platforms whose long double is
// double, against the report computed in an extended long double: every printed byte the
// same over random pairs of places, equal places and places one arc-second apart.

#include "locator/extended.h"
#include "locator/report.h"

#include "platform/text_out.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace locator {
namespace {

constexpr std::size_t pair_count = 200000;

constexpr std::int32_t lon_max = 647999;
constexpr std::int32_t lat_max = 323999;
constexpr std::int32_t polar_lat = 89 * 3600;

struct PairSet {
    const char* what = "";
    std::vector<Places> pairs;
};

// Raw generator output only: the distributions of the standard library differ between
// implementations, and the pairs must be the same everywhere.
std::int32_t uniform(std::mt19937& random, std::int32_t low, std::int32_t high)
{
    return low + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(high - low + 1));
}

Position random_place(std::mt19937& random)
{
    return {uniform(random, -lon_max, lon_max), uniform(random, -lat_max, lat_max)};
}

enum class PairKind { random, equal, one_second_apart };

const char* describe(PairKind kind)
{
    switch (kind) {
    case PairKind::random:
        return "random pairs";
    case PairKind::equal:
        return "equal places";
    case PairKind::one_second_apart:
        break;
    }
    return "places one arc-second apart, half of them within 1 degree of a pole";
}

// So that a failure shows the set by its description, not by the enum's bytes.
void PrintTo(PairKind kind, std::ostream* out)
{
    *out << describe(kind);
}

Places pair_of(PairKind kind, std::mt19937& random, std::size_t index)
{
    const bool single_place = random() % 2 == 0;
    if (kind == PairKind::random) {
        return {random_place(random), random_place(random), single_place};
    }
    if (kind == PairKind::equal) {
        const Position place = random_place(random);
        return {place, place, single_place};
    }
    Position place{uniform(random, -lon_max + 1, lon_max - 1), uniform(random, -lat_max + 1, lat_max - 1)};
    if (index % 2 == 0) {
        place.lat = (place.lat < 0 ? -1 : 1) * uniform(random, polar_lat, lat_max - 1);
    }
    // One of the two coordinates one second up or down.
    Position other = place;
    const std::int32_t step = random() % 2 == 0 ? 1 : -1;
    (random() % 2 == 0 ? other.lon : other.lat) += step;
    return {place, other, single_place};
}

// The pairs of one kind, the same on every platform.
PairSet pair_set(PairKind kind)
{
    std::mt19937 random(14 + static_cast<unsigned>(kind));
    PairSet set{describe(kind), {}};
    for (std::size_t i = 0; i < pair_count; ++i) {
        set.pairs.push_back(pair_of(kind, random, i));
    }
    return set;
}

template <typename Real> std::string report_in(const Places& places)
{
    platform::StringSink out;
    print_report_in<Real>(out, places);
    return out.text;
}

// The pairs of one set on which the two arithmetics print different bytes; the first few
// are shown.
std::size_t count_differing(const PairSet& set)
{
    std::size_t differing = 0;
    for (const auto& places : set.pairs) {
        const std::string expected = report_in<long double>(places);
        const std::string got = report_in<DoubleDouble>(places);
        if (got != expected && ++differing <= 3) {
            ADD_FAILURE() << set.what << ": " << places.first.lon << ' ' << places.first.lat << " to "
                          << places.second.lon << ' ' << places.second.lat << "\nlong double:\n"
                          << expected << "double-double:\n"
                          << got;
        }
    }
    return differing;
}

class ReportArithmetic : public ::testing::TestWithParam<PairKind> {};

TEST_P(ReportArithmetic, DoubleDoublePrintsWhatExtendedLongDoublePrints)
{
    if (std::numeric_limits<long double>::digits < 64) {
        GTEST_SKIP() << "long double has " << std::numeric_limits<long double>::digits << " bits here";
    }
    const PairSet set = pair_set(GetParam());
    EXPECT_EQ(0U, count_differing(set)) << set.what;
}

// FNV-1a over the reports of a whole set, as the build in use prints them.
std::uint64_t digest_of_reports(const PairSet& set)
{
    std::uint64_t digest = 0xcbf29ce484222325U;
    for (const auto& places : set.pairs) {
        platform::StringSink out;
        print_report(out, places);
        for (const char byte : out.text) {
            digest = (digest ^ static_cast<unsigned char>(byte)) * 0x100000001b3U;
        }
    }
    return digest;
}

// The digests of the reports printed on x86-64 with its 80-bit long double, for the full
// sets: ARM, with a 128-bit long double or with DoubleDouble, must print the same bytes.
TEST_P(ReportArithmetic, PrintsTheBytesPrintedOnX86_64)
{
    const std::uint64_t x86_64_digests[] = {16184661794784450367U, 10606378286040025719U, 12103489791181327422U};
    const PairSet set = pair_set(GetParam());
    EXPECT_EQ(x86_64_digests[static_cast<int>(GetParam())], digest_of_reports(set)) << set.what;
}

std::string name_of(const ::testing::TestParamInfo<PairKind>& info)
{
    const char* const names[] = {"Random", "Equal", "OneSecondApart"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(PairSets, ReportArithmetic,
                         ::testing::Values(PairKind::random, PairKind::equal, PairKind::one_second_apart), name_of);

} // namespace
} // namespace locator
