// The TCP connection against a listener on loopback.
#include "platform/posix/descriptor.h"
#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// A listening socket on 127.0.0.1 and the port the system gave it.
struct Listener {
    // Binding to port 0 lets the system pick a free port, which getsockname reads back, so tests
    // running side by side do not collide. ADD_FAILURE, because ASSERT returns from its function
    // and a constructor cannot use it.
    Listener()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(socket.get(), 4) != 0
            || ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listener on loopback";
        }
        port = ntohs(address.sin_port);
    }
    // Called after connect_tcp has returned: the system completes the handshake from the listen
    // queue, so connecting does not wait for accept and one thread can do both.
    posix::UniqueFd accept() const { return posix::UniqueFd(::accept(socket.get(), nullptr, nullptr)); }

    posix::UniqueFd socket{::socket(AF_INET, SOCK_STREAM, 0)};
    std::uint16_t port = 0;
};

TEST(TcpConnection, CarriesBytesBothWaysAndSeesTheEnd)
{
    Listener listener;
    // The address itself: a build chroot may have no /etc/hosts to name localhost.
    auto connection = connect_tcp(HostPort{"127.0.0.1", listener.port}, 2000);
    ASSERT_TRUE(connection) << connection.error().reason;
    const posix::UniqueFd peer = listener.accept();

    auto nothing = (*connection)->wait_readable(50);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);

    // 1 MiB, read on a thread of its own: with nobody reading, write_all could fill the socket
    // buffers and run into its timeout. The join comes before `received` is checked, as the thread
    // appends to it.
    const std::string big(1 << 20, 'x');
    std::string received;
    std::thread reader([&] {
        std::array<char, 65536> buffer{};
        ssize_t got = 0;
        while (received.size() < big.size() && (got = ::read(peer.get(), buffer.data(), buffer.size())) > 0) {
            received.append(buffer.data(), static_cast<std::size_t>(got));
        }
    });
    EXPECT_TRUE((*connection)->write_all(big, 5000));
    reader.join();
    EXPECT_EQ(big.size(), received.size());

    ASSERT_EQ(5, ::write(peer.get(), "hello", 5));
    auto ready = (*connection)->wait_readable(2000);
    ASSERT_TRUE(ready && *ready);
    std::array<char, 16> buffer{};
    auto got = (*connection)->read_some(buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ("hello", std::string(buffer.data(), *got));

    ::shutdown(peer.get(), SHUT_WR);
    // The peer's end of sending reads as success with zero bytes, not as a failure.
    got = (*connection)->read_some(buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(0u, *got);
}

// The peer stays open but is never read, so 64 MiB fill the buffers on both sides and the write
// stalls. Were `peer` closed, the write would fail for another reason than time.
TEST(TcpConnection, AWriteNobodyTakesEndsAfterItsTimeout)
{
    Listener listener;
    auto connection = connect_tcp(HostPort{"127.0.0.1", listener.port}, 2000);
    ASSERT_TRUE(connection);
    const posix::UniqueFd peer = listener.accept();
    const auto start = Clock::now();
    const auto written = (*connection)->write_all(std::string(64 << 20, 'x'), 300);
    const auto took = Clock::now() - start;
    ASSERT_FALSE(written);
    EXPECT_EQ("Connection timed out", written.error().reason);
    // The last wait alone takes the full 300 ms, as the time left is rounded up; the upper bound
    // leaves room for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(TcpConnection, SaysWhyItCannotConnect)
{
    // Stays bound for the whole test, which keeps other programs from listening on the port before
    // the connection is tried.
    posix::UniqueFd closed_port(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(0, ::bind(closed_port.get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::getsockname(closed_port.get(), reinterpret_cast<sockaddr*>(&address), &length));
    // Bound but not listening: the port is taken by nobody who accepts.
    const auto refused = connect_tcp(HostPort{"127.0.0.1", ntohs(address.sin_port)}, 2000);
    ASSERT_FALSE(refused);
    EXPECT_EQ("Connection refused", refused.error().reason);
}

} // namespace
} // namespace platform
