/*
 * Turns the words of the command line into either an Options value or a one-line message. A single
 * pass from left to right sorts each word into an input, a switch or the -d directory, and the
 * first bad word ends it. Options and inputs may be mixed in any order until "--".
 */
#include "partjoin/options.h"

namespace partjoin {

const char* const usage_text = "usage: partjoin [--check] [--force] [-d DIR] [FILE...]\n"
                               "Joins the 7PLUS parts found in the FILEs (standard input when none is given,\n"
                               "or for -) back into their files.\n"
                               "  --check   report only, write nothing\n"
                               "  --force   replace a file that is already there\n"
                               "  -d DIR    write the files into DIR (default: the current directory)\n";

ParsedOptions parse_options(std::span<const std::string_view> args)
{
    Options options;
    bool directory_given = false;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // Inputs are tested for first, so "-" is never taken for an unknown option, and after "--"
        // even "--check" names a file.
        if (options_end || word == standard_input_name || !word.starts_with("-")) {
            options.inputs.emplace_back(word);
        } else if (word == "--") {
            options_end = true;
        } else if (word == "--check") {
            options.check = true;
        } else if (word == "--force") {
            options.force = true;
        } else if (word == "--help" || word == "-h") {
            options.help = true;
        } else if (word.starts_with("-d")) {
            if (directory_given) {
                return {std::nullopt, "-d is given more than once"};
            }
            // Both "-dOUT" and "-d OUT" give OUT. In the second form the next word is taken
            // whatever it is: "-d --check" names a directory "--check".
            std::string_view directory = word.substr(2);
            if (directory.empty() && i + 1 < args.size()) {
                directory = args[++i];
            }
            if (directory.empty()) {
                return {std::nullopt, "-d needs a directory"};
            }
            options.directory = directory;
            directory_given = true;
        } else {
            return {std::nullopt, "unknown option '" + std::string(word) + "'"};
        }
    }
    return {std::move(options), {}};
}

} // namespace partjoin
