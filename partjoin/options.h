#pragma once
// partjoin's command line: partjoin [--check] [--force] [-d DIR] [FILE...]

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace partjoin {

/// The name that stands for standard input among the inputs.
inline constexpr std::string_view standard_input_name = "-";

struct Options {
    bool check = false;              ///< --check: report only, write nothing
    bool force = false;              ///< --force: replace an existing file
    bool help = false;               ///< --help, -h: the usage lines, nothing else
    std::string directory = ".";     ///< -d DIR: where the files are written
    std::vector<std::string> inputs; ///< the FILEs in order; standard input when none is given
};

/// The options, or a message (one line, without line end) for a bad command line.
struct ParsedOptions {
    std::optional<Options> options;
    std::string error;
};

/// `args` are the words after the program name. "--" ends the options; "-" is standard input.
ParsedOptions parse_options(std::span<const std::string_view> args);

/// The usage, lines ending in "\n".
extern const char* const usage_text;

} // namespace partjoin
