#pragma once
// What the tests with the real callers share: the station installed as the README sets it up,
// the caller started the way the system starts it (a session of its own, its own descriptors,
// private mounts where it needs them), a remote station's end of a loopback connection, and
// the checks on what the remote received.

#include "platform/posix/descriptor.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace callers {

using namespace std::chrono_literals;
using Environment = std::map<std::string, std::string>;
using Replacements = std::vector<std::pair<std::string, std::string>>;

/// How long one request may take through a caller, from the remote's line to the last byte.
inline constexpr auto request_limit = 1s;
/// How long any wait of these tests lasts at most before it fails: well past a request's limit,
/// and short enough that a test whose every wait fails still ends within its time limit.
inline constexpr auto wait_limit = 5s;

/// `text` with every `from` replaced by its `to`, the pairs in order.
std::string replaced(std::string text, const Replacements& replacements);

/// The file the build ships, by its path in the source tree.
std::string shipped(const std::string& relative_path);

/// The lines that end in `line_end` of a text whose lines end in CR LF.
std::string with_line_end(std::string_view crlf_text, std::string_view line_end);

/// The station as its README sets it up: the built programs installed together in one
/// directory (as the package puts them into /usr/bin), an offer directory with the sample
/// files, and an output directory for station-host's session directories. With
/// STATION_INSTALLED_BINDIR set (the package's tests: /usr/bin), the programs are those there.
struct Station {
    Station();

    /// The placeholders and paths of the shipped files, each with the test's own.
    Replacements paths() const;
    /// What lismet itself prints for `pattern` (CR LF lines).
    std::string listing(const std::string& pattern) const;
    /// The bytes of a file of the offer.
    std::string offered(const std::string& name) const;

    test_support::ScratchDir root;
    std::string bin;
    std::string offer;
    std::string out;
};

/// A bind mount inside the caller's private mount namespace.
struct Mount {
    std::string source;
    std::string target;
};

/// Why the caller `program` (of the Debian package `package`) cannot be run here, with its
/// files laid over the host's in a private mount namespace when `private_mounts`; empty when it can.
std::string unavailable(const std::string& program, const std::string& package, bool private_mounts);

/// Skips the running test for `reason`, or fails it where CI runs (CI=true): CI installs the
/// callers, so there a skip would hide a test that no longer runs. Nothing when `reason` is empty.
void skip_for(const std::string& reason);

/// The user "station" the shipped lines name, as `adduser --system station` makes it: the
/// host's own where it has one, otherwise a free system uid in copies of /etc/passwd and
/// /etc/group that `mounts` lays over the real ones, inside the caller's namespace alone.
struct StationUser {
    explicit StationUser(const std::string& scratch);

    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<Mount> mounts;
};

/// A caller started as the system starts it: in a session of its own, with exactly the
/// environment given, standard input from /dev/null or `connection`, standard output and
/// error into `log` (or onto `connection`, as inetd hands a connection over), `listener` as
/// descriptor 3 with LISTEN_FDS and LISTEN_PID set (as systemd passes a socket), and the
/// mounts in a private mount namespace.
struct Caller {
    struct Start {
        std::vector<std::string> command;
        Environment environment;
        std::string log;
        int connection = -1;
        int listener = -1;
        std::vector<Mount> mounts;
    };
    explicit Caller(const Start& start);
    /// Ends the caller's whole process group (SIGTERM, then SIGKILL) and waits for it.
    ~Caller();
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    /// Waits up to `limit` for the caller's own end; its exit code, or -1.
    int wait(std::chrono::milliseconds limit = wait_limit);
    /// Whether any process of the caller's group is still there.
    bool group_alive() const;

    pid_t pid = -1;
    std::string log;
};

/// A TCP socket listening on 127.0.0.1, at a port of the kernel's choice, which `port` gets.
platform::posix::UniqueFd loopback_listener(int& port);

/// The fixture of a caller that runs station-host as the user station, with its own files
/// laid over the host's in a private mount namespace. Its SetUp skips the test (or fails it,
/// in CI) where `program` cannot run so; otherwise it makes the user, gives it the output
/// directory, as the README's chown does, and then starts the caller.
class StationUserTest : public ::testing::Test {
protected:
    StationUserTest(std::string program, std::string package) : program(std::move(program)), package(std::move(package))
    {}
    void SetUp() override;
    /// Starts the caller, with everything above in place.
    virtual void start() = 0;

    std::string program;
    std::string package;
    test_support::ScratchDir scratch;
    Station station;
    std::optional<StationUser> user;
};

/// A remote station's end of a TCP connection on the loopback.
struct Remote {
    /// Connects to 127.0.0.1:`port`.
    explicit Remote(int port);
    /// Makes a connection on the loopback and keeps one end; the other is `handed_over`.
    Remote();

    void send(std::string_view bytes);
    /// Reads until `received` holds `text` after `from`; false at the end or after `limit`.
    bool read_until(std::string_view text, std::size_t from = 0, std::chrono::milliseconds limit = wait_limit);
    /// Reads until the other end closes the connection; false after `limit`.
    bool read_to_end(std::chrono::milliseconds limit = wait_limit);

    platform::posix::UniqueFd socket;
    platform::posix::UniqueFd handed_over;
    std::string received;

private:
    enum class Read { more, end, late };
    Read read_some(std::chrono::steady_clock::time_point deadline);
};

/// A listener on the loopback that hands the one connection it accepts on to the caller's side:
/// `first` is sent to `onward` before anything else (the remote's call, which AX.25 carries in
/// its connect frame), then bytes go both ways until either side closes. For partfetch, which
/// connects over TCP, in front of a caller that serves a connection handed to it.
struct Forwarder {
    Forwarder(platform::posix::UniqueFd onward, std::string first = {});
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    int port = 0;
    platform::posix::UniqueFd listener;
    platform::posix::UniqueFd onward;
    std::string first;
    std::thread worker;

private:
    void pass_on();
};

/// Connects to 127.0.0.1:`port`.
platform::posix::UniqueFd loopback_connection(int port);

/// The remote received the parts of a file, and they decode to `offered`.
void expect_file(const std::string& received, const std::string& line_end, const std::string& offered);

/// No line says that a program was ended for running too long or that the station cannot serve.
void expect_no_false_line(const std::string& received);

/// The seconds since `start`, for the time of one request.
double seconds_since(std::chrono::steady_clock::time_point start);

} // namespace callers
