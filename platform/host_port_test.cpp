#include "platform/host_port.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HostPort, ReadsTheHostAndThePort)
{
    struct Case {
        const char* text;
        const char* host;
        std::uint16_t port;
        const char* written;
    };
    for (const Case& c :
         {Case{"127.0.0.1:8000", "127.0.0.1", 8000, "127.0.0.1:8000"},
          Case{"tnc.local:1", "tnc.local", 1, "tnc.local:1"}, Case{"[::1]:65535", "::1", 65535, "[::1]:65535"},
          Case{"localhost:08000", "localhost", 8000, "localhost:8000"}}) {
        const auto parsed = parse_host_port(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(c.host, parsed->host);
        EXPECT_EQ(c.port, parsed->port);
        EXPECT_EQ(c.written, parsed->text());
    }
}

TEST(HostPort, SaysWhatIsWrong)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    for (const Case& c :
         {Case{"127.0.0.1", "no port after the host (HOST:PORT)"},
          Case{"127.0.0.1:", "no port after the host (HOST:PORT)"}, Case{":8000", "no host before the port"},
          Case{"a b:8000", "no host before the port"}, Case{"host:80x", "the port is not a number"},
          Case{"host:-1", "the port is not a number"}, Case{"host:65536", "the port is beyond 65535"},
          Case{"host:99999999999999999999", "the port is beyond 65535"}, Case{"host:0", "the port is 0"},
          Case{"::1:8000", "an IPv6 address goes in brackets: [ADDRESS]:PORT"},
          Case{"[::1:8000", "an IPv6 address without its ']'"}, Case{"[]:8000", "no host before the port"},
          Case{"[::1]8000", "no port after the host (HOST:PORT)"}}) {
        const auto parsed = parse_host_port(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(c.reason, parsed.error()) << c.text;
    }
}

} // namespace
} // namespace platform
