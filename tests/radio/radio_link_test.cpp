// The radio link itself: a connection between the two modems carries bytes exactly, also when
// the audio fades, at the pace of the modems' bit rate.
#include "tests/callers/caller_support.h"
#include "tests/radio/agw_peer.h"
#include "tests/radio/radio_link.h"

#include <gtest/gtest.h>

namespace {

using namespace radio;

const agw::Call host_call = *agw::Call::parse("N0AAA");
const agw::Call remote_call = *agw::Call::parse("N0BBB");

struct Fading {
    double fade;
    std::size_t bytes;
    // GoogleTest finds this by argument-dependent lookup and prints a failing parameter through
    // it, for example "4096 bytes, 2 % of the audio lost", rather than as raw memory.
    friend void PrintTo(const Fading& fading, std::ostream* out)
    {
        *out << fading.bytes << " bytes, " << fading.fade * 100 << " % of the audio lost";
    }
};

class RadioLinkCarries : public ::testing::TestWithParam<Fading> {
protected:
    void SetUp() override { callers::skip_for(unavailable()); }
};

TEST_P(RadioLinkCarries, EveryByteOfAConnection)
{
    // With fades, seed 7 starts the two audio programs' generators from 14 and 15, so each
    // direction loses its own pieces, the same ones in every run.
    RadioLink link({.baud = 9600, .fade = GetParam().fade, .seed = 7});
    AgwPeer host(link.agw_port(Side::host));
    AgwPeer remote(link.agw_port(Side::remote));
    host.register_call(host_call);
    remote.register_call(remote_call);

    remote.connect(remote_call, host_call);
    ASSERT_TRUE(remote.wait_up(remote_call, host_call, 30s)) << link.logs();
    // Each peer reads only its own modem's frames, so the host has to pump for itself; the short
    // limit is enough because the remote is already up.
    ASSERT_TRUE(host.wait_up(host_call, remote_call, 5s)) << link.logs();
    const std::string bytes = test_support::random_bytes(GetParam().bytes, 3);
    const auto start = Clock::now();
    host.send(host_call, remote_call, bytes);
    auto& received = remote.connection(remote_call, host_call);
    // Only the amount is awaited here, so wrong or surplus bytes end the wait too and are caught
    // by the comparison below.
    ASSERT_TRUE(remote.pump_until([&] { return received.received.size() >= bytes.size(); }, 120s))
        << received.received.size() << " bytes arrived\n"
        << link.logs();
    EXPECT_EQ(received.received, bytes);
    // Timed to the last growth of the data, not to the moment the wait returned.
    const double seconds = std::chrono::duration<double>(received.last_data - start).count();
    // 10240 bytes are 81920 bits: at 9600 bit/s a share of 1.0 would take 8.5 s, and the lower
    // bound of 0.33 allows about 25.9 s.
    const double share = bytes.size() * 8 / seconds / link.baud();
    std::printf("%zu bytes in %.1f s: %.0f bit/s, %.0f %% of the modem's bit rate\n", bytes.size(), seconds,
                share * link.baud(), share * 100);
    // Never faster than the modem can send; at least a third of its rate without fades.
    EXPECT_LT(share, 1.0);
    if (GetParam().fade == 0) {
        EXPECT_GT(share, 0.33);
    }

    remote.disconnect(remote_call, host_call);
    auto& hosts = host.connection(host_call, remote_call);
    EXPECT_TRUE(host.pump_until([&] { return hosts.gone; }, 30s)) << link.logs();
}

INSTANTIATE_TEST_SUITE_P(Fades, RadioLinkCarries, ::testing::Values(Fading{0, 10240}, Fading{0.02, 4096}),
                         [](const auto& info) { return info.param.fade == 0 ? "Clear" : "Fading"; });

} // namespace
