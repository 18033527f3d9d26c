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
