#pragma once
// The station's side of the tests over the radio link: `station-host agw` on the host's modem with
// the built tools and an offer directory of the test's own, and the remote station's side: a
// session through the other modem, what it received joined by partjoin, and a raw push of the
// same number of bytes to compare with.

#include "tests/radio/agw_peer.h"
#include "tests/radio/radio_link.h"
#include "tests/support/run_program.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace radio {

inline const agw::Call host_call = *agw::Call::parse("N0AAA");
inline const agw::Call remote_call = *agw::Call::parse("N0BBB");
/// Bytes of the offered file in one 7PLUS part.
inline constexpr std::size_t part_bytes = 8556;
/// The end of the host's greeting.
inline constexpr std::string_view greeting_end = "//Help lists the commands.";
inline constexpr std::string_view cut_line = "*** Transfer cut.\r";
/// How long a connection and the greeting may take at most: the modem's first tries may be lost.
inline constexpr auto answer_limit = 30s;
/// How long a session may take to end after //Quit.
inline constexpr auto quit_limit = 30s;

/// One session of a remote station, timed from its request to the last byte of the answer.
struct Served {
    bool whole = false;      ///< connected, the answer arrived, and the session ended after //Quit
    std::string received;    ///< everything the remote received in the session
    std::string answer;      ///< of those, the bytes that answered the request
    double seconds = 0;      ///< from sending the request to the last byte of its answer
    double from_connect = 0; ///< from asking for the connection to the last byte of the answer
    double quit_seconds = 0; ///< from sending //Quit to the end of the connection: one round trip
    Clock::time_point up{};  ///< when the greeting arrived
};

class OverRadio {
public:
    explicit OverRadio(const RadioLink& link);

    /// Puts a file into the offer directory.
    void offer(const std::string& name, const std::string& bytes) const;
    std::string offered(const std::string& name) const;
    /// Starts `station-host agw` for the call N0AAA on the host's modem.
    void start_host();
    /// station-host's log and what it printed.
    std::string log() const;

    /// A session of `call` through `remote`: connects, waits for the greeting, sends `request`,
    /// waits until the answer holds the line with `done`, sends //Quit and waits for the end.
    Served serve(AgwPeer& remote, const agw::Call& call, const std::string& request, std::string_view done,
                 std::chrono::milliseconds limit = 120s) const;
    /// The file partjoin joins from a session's capture; empty when it joins none.
    std::string joined(const std::string& capture) const;

private:
    const RadioLink& link;
    test_support::ScratchDir offer_dir;
    test_support::ScratchDir out_dir;
    test_support::ScratchDir programs;
    test_support::ScratchDir logs;
    Process host;
};

/// A run of partfetch, measured.
struct Fetched {
    int exit_code = -1;
    double seconds = 0;     ///< wall time, from its start to its end
    double cpu_seconds = 0; ///< user and system time
    long peak_kib = 0;      ///< its largest resident size
    std::string output;     ///< what it printed on standard output and error
};

/// Runs partfetch through the remote's modem as the call N0BBB-1, fetching `files` from N0AAA into
/// `directory`, what it prints into the file beside it (`directory`.log); ended after `limit`.
Fetched fetch(const RadioLink& link, const std::string& directory, const std::vector<std::string>& files,
              std::chrono::seconds limit = 300s);

/// The seconds a raw push of `bytes` takes between the modems: an application of the test's own on
/// the host's modem (the call N0RAW) greets the remote with a line, the remote's line asks it for
/// the bytes, and it hands them all to the modem at once; timed from the line to the last byte, as
/// a session's request is.
double raw_push(const RadioLink& link, AgwPeer& remote, std::string_view bytes);

} // namespace radio
