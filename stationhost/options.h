#pragma once
// station-host's command line: the way it was started, its options, and the program with
// its fixed arguments.

#include "stationhost/agw_options.h"
#include "stationhost/tools.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stationhost {

enum class Mode { session, request, run, agw };

inline constexpr int idle_default_s = 600;
inline constexpr int idle_max_s = 86400;
/// What a session's directory may hold before the next program is refused: thirteen files of the
/// most torven makes (255 parts of 9962 bytes), more than a session asks for in earnest.
inline constexpr int session_space_default_mib = 32;
inline constexpr int session_space_max_mib = 65536;
/// The log records a session may write: this many at once, then this many a second, so that a
/// remote that floods the host cannot fill its disk through the log. A pasted list of //Read
/// lines for every part of a file fits the burst.
inline constexpr int log_burst_default = 300;
inline constexpr int log_rate_default = 10;
inline constexpr int log_limit_max = 1000000;

struct Options {
    Mode mode = Mode::session;
    std::string call = "NOCALL";          ///< --call: the station's own call
    std::string remote;                   ///< --remote: the remote station's call, empty when not given
    std::optional<std::string> info_file; ///< --info
    std::array<bool, tool_count> offered{true, true, true}; ///< --offer
    LineEnd line_end = LineEnd::crlf;                       ///< --line-end
    int idle_s = idle_default_s;                            ///< --idle
    std::optional<std::string> qth;                         ///< --qth: the station's own locator
    std::optional<std::string> programs_dir;                ///< --programs
    std::optional<std::string> log_file;                    ///< --log
    int session_space_mib = session_space_default_mib;      ///< --session-space
    int log_burst = log_burst_default;                      ///< --log-burst
    int log_rate = log_rate_default;                        ///< --log-rate
    Tool program = Tool::torven;                            ///< request and run: PROGRAM
    std::vector<std::string> arguments;                     ///< request: the fixed arguments; run: the arguments
    AgwOptions agw;                                         ///< agw: the calls, the TNC, the session's options
};

/// What the command line asks for besides a session.
enum class Asked { session, help, version };

/// The options, or an error message (one line, without line end) for a bad command line.
struct ParsedOptions {
    std::optional<Options> options;
    std::string error;
    Asked asked = Asked::session; ///< --help or --version: that alone is answered
};

/// `args` are the words after the program name: the mode, the options, PROGRAM and its arguments.
ParsedOptions parse_options(std::span<const std::string_view> args);

/// The three forms of the command line, one a line, and where the options go.
extern const char* const usage_text;

/// What --help prints: the usage, then the options, one a line.
extern const char* const help_text_of_options;

} // namespace stationhost
