#pragma once
// partfetch's command line:
//   partfetch [options] --agw HOST:PORT --call MYCALL STATION FILE...
//   partfetch [options] --tcp HOST:PORT FILE...
//   partfetch [options] --command 'PROGRAM ARG...' FILE...

#include "agw/call.h"
#include "platform/host_port.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace partfetch {

/// The most one run fetches, and the most lines sent to get there: a command line is no script.
inline constexpr std::size_t most_files = 64;
inline constexpr std::size_t most_send_lines = 16;
/// Bounds of the times and counts the user may set.
inline constexpr int longest_wait_ms = 86'400'000;
inline constexpr int most_tries = 100;

enum class LinkKind { agw, tcp, command };

/// One file asked for, known to be a plain 8.3 name.
struct WantedName {
    std::string header; ///< as the parts' header lines name it, in upper case: "TEST.BIN"
    std::string output; ///< as it is written, in lower case: "test.bin"
};

struct Options {
    LinkKind link = LinkKind::tcp;
    platform::HostPort endpoint;        ///< --agw, --tcp
    std::vector<std::string> command;   ///< --command: the program and its arguments
    std::optional<agw::Call> my_call;   ///< --call
    std::optional<agw::Call> station;   ///< --agw: the station's call
    std::vector<WantedName> files;      ///< in the order given, none twice
    std::string directory = ".";        ///< -d
    std::optional<std::string> capture; ///< --capture
    bool keep_capture = false;
    bool force = false;
    bool quiet = false;
    bool request = false;                    ///< --request: the name alone, one connection a round
    std::optional<std::string> node_command; ///< --node-command: WORD NAME at a node's prompt
    bool help = false;
    std::vector<std::string> send;     ///< --send, in order
    std::optional<std::string> prompt; ///< --prompt
    int timeout_ms = 120'000;          ///< --timeout
    int settle_ms = 2'000;             ///< --settle
    int tries = 3;                     ///< --tries
    std::string line_end = "\r";       ///< --line-end
};

/// The options, or a message (one line, without line end) for a bad command line.
struct ParsedOptions {
    std::optional<Options> options;
    std::string error;
};

/// `args` are the words after the program name.
ParsedOptions parse_options(std::span<const std::string_view> args);

/// The usage, lines ending in "\n".
extern const char* const usage_text;

} // namespace partfetch
