// The fake TNC as an application that connects out sees it, over the TCP connection and the
// frame codec such an application uses.
#include "tests/support/fake_tnc.h"

#include "agw/frame_reader.h"
#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <array>

namespace test_support {
namespace {

// The parse results are dereferenced unchecked while the program starts, so both literals must
// stay valid calls.
const agw::Call own = *agw::Call::parse("N0AAA");
const agw::Call remote = *agw::Call::parse("N0BBB-2");

// The next frame from the TNC, within 5 s.
agw::Frame next_frame(platform::TcpConnection& connection, agw::FrameReader& reader)
{
    std::array<char, 4096> buffer{};
    // Fifty waits of 100 ms make the 5 s; a wait that fails or finds nothing uses up one try.
    for (int tries = 0; tries < 50; ++tries) {
        auto ready = connection.wait_readable(100);
        if (!ready || !*ready) {
            continue;
        }
        auto got = connection.read_some(buffer);
        // A failed read or 0 bytes means the connection is over, so waiting out the remaining
        // tries would gain nothing.
        if (!got || *got == 0) {
            break;
        }
        std::string_view bytes(buffer.data(), *got);
        // A read may bring part of a frame; the loop then goes on and hands the same reader the
        // next bytes. Bytes left behind a whole frame would be lost with the local buffer, hence
        // the expectation that none remain.
        if (auto frame = reader.read(bytes); frame && frame->ok()) {
            EXPECT_TRUE(bytes.empty()) << "one frame at a time here";
            return **frame;
        }
    }
    ADD_FAILURE() << "no frame from the TNC";
    // ADD_FAILURE does not end the test, so the caller gets an empty frame and its own comparisons
    // fail too.
    return {};
}

TEST(FakeTnc, AnswersAnApplicationThatConnectsOut)
{
    FakeTnc tnc;
    auto connection = platform::connect_tcp(*platform::parse_host_port(tnc.address()), 2000);
    ASSERT_TRUE(connection) << connection.error().reason;
    platform::TcpConnection& link = **connection;
    agw::FrameReader reader;

    ASSERT_TRUE(link.write_all(agw::encode(agw::make_frame(agw::Kind::register_call, own, own)), 2000));
    EXPECT_EQ("\x01", next_frame(link, reader).data);
    EXPECT_TRUE(tnc.wait_registered("N0AAA"));

    ASSERT_TRUE(link.write_all(agw::encode(agw::make_frame(agw::Kind::connect, own, remote)), 2000));
    const agw::Frame up = next_frame(link, reader);
    EXPECT_EQ(agw::Kind::connect, up.header.kind);
    EXPECT_EQ("N0BBB-2", up.header.call_from);
    EXPECT_EQ("*** CONNECTED With Station N0BBB-2\r", up.data);

    // Nothing comes back for a data frame here, so the test asks the fake itself, waiting because
    // that serves from another thread.
    ASSERT_TRUE(link.write_all(agw::encode(agw::make_frame(agw::Kind::data, own, remote, "//Read TEST.P01\r")), 2000));
    EXPECT_TRUE(tnc.wait_received("N0BBB-2", "//Read TEST.P01\r"));
    tnc.type("N0BBB-2", "N0AAA", "part\r");
    EXPECT_EQ("part\r", next_frame(link, reader).data);

    tnc.set_refusing(true);
    ASSERT_TRUE(link.write_all(agw::encode(agw::make_frame(agw::Kind::connect, own, remote)), 2000));
    const agw::Frame never = next_frame(link, reader);
    EXPECT_EQ(agw::Kind::disconnect, never.header.kind);
    EXPECT_EQ("*** DISCONNECTED RETRYOUT With N0BBB-2\r", never.data);
}

} // namespace
} // namespace test_support
