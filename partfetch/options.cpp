/*
 * Turns the command line into Options or a message saying what is wrong with it. One pass over the
 * words checks each value on its own and collects the operands. The rules that tie options
 * together wait until the pass is over, because options and operands may come in any order; only
 * then is the first operand split off as the station when the link is AGW. The remaining operands
 * become the files, each checked and listed once.
 */
#include "partfetch/options.h"

#include "partjoin/file_name.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace partfetch {

// The defaults stand here as plain text and have to be kept in step by hand.
const char* const usage_text =
    "usage: partfetch [options] --agw HOST:PORT --call MYCALL STATION FILE...\n"
    "       partfetch [options] --tcp HOST:PORT FILE...\n"
    "       partfetch [options] --command 'PROGRAM ARG...' FILE...\n"
    "Fetches the FILEs from a station as 7PLUS parts, asks again for damaged and missing parts,\n"
    "and writes each file into DIR when it is whole.\n"
    "  -d DIR             where the files and captures go (default: the current directory)\n"
    "  --capture PATH     the capture of everything received (default: DIR/FILE.cap)\n"
    "  --keep-capture     keep the capture when every file is whole\n"
    "  --force            replace a file that is already there\n"
    "  --send LINE        a line sent first, after the answer to the one before (repeatable)\n"
    "  --request          the station takes the file name as its first line\n"
    "  --node-command WORD  the request is WORD FILE at a node's prompt\n"
    "  --prompt TEXT      the station's prompt: its answer has ended when it arrives\n"
    "  --timeout SECONDS  the answer has ended after this long without a byte (default 120)\n"
    "  --settle SECONDS   an answer to --send has ended after this long without a byte (default 2)\n"
    "  --tries N          rounds of asking again (default 3)\n"
    "  --line-end cr|crlf|lf  the end of the lines sent (default cr)\n"
    "  --quiet            no progress on standard error\n";

namespace {

std::string upper(std::string_view text)
{
    std::string result(text);
    // Taken as unsigned char because std::toupper is undefined for negative values other than EOF.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Seconds with up to three decimals, as milliseconds.
std::optional<int> milliseconds_of(std::string_view text)
{
    // The digits after the point are weighted 100, 10 and 1: "2.5" gives 2000 + 5 * 100 = 2500,
    // "1.005" gives 1000 + 5 * 1 = 1005. Without a point the whole text is the seconds.
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    // Refuses ".5", "2." and a fourth decimal, which would have no weight left.
    if (whole.empty() || fraction.size() > 3 || (dot != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    long long seconds = 0;
    const auto [end, fault] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    // The limit is tested before the multiplication so that a huge number cannot overflow it;
    // comparing end refuses trailing text such as "5s".
    if (fault != std::errc{} || end != whole.data() + whole.size() || seconds > longest_wait_ms / 1000) {
        return std::nullopt;
    }
    long long milliseconds = seconds * 1000;
    int scale = 100;
    for (const char digit : fraction) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        milliseconds += (digit - '0') * scale;
        scale /= 10;
    }
    // Needed beside the test on whole seconds: 0 passes that one, and so does 86400.5 under a
    // limit of 86400 seconds.
    if (milliseconds < 1 || milliseconds > longest_wait_ms) {
        return std::nullopt;
    }
    return static_cast<int>(milliseconds);
}

// Splits at blanks and tabs only; quotes have no meaning, so an argument of --command cannot
// contain a blank.
std::vector<std::string> words_of(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        // find_first_of gives npos for a word that ends the text, which min turns into the text's
        // size.
        const auto stop = std::min(text.find_first_of(" \t", start), text.size());
        words.emplace_back(text.substr(start, stop - start));
        at = stop;
    }
    return words;
}

// A line sent to the station: no line end or other control character of its own.
bool sendable(std::string_view line)
{
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass instead of counting as negative
    // and below 0x20. A tab is refused.
    return std::none_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

ParsedOptions failed(std::string message)
{
    return {std::nullopt, std::move(message)};
}

} // namespace

// The first fault found ends the parsing. A repeated option overrides the earlier value, except
// that --send adds a line and a second link option is refused.
ParsedOptions parse_options(std::span<const std::string_view> args)
{
    Options options;
    std::optional<LinkKind> link;
    std::vector<std::string_view> operands;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // A lone "-" is an operand, and after "--" so is every word, even one that begins with a
        // dash.
        if (options_end || !word.starts_with("-") || word == "-") {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            options.help = true;
            continue;
        }
        if (word == "--keep-capture" || word == "--force" || word == "--quiet" || word == "--request") {
            // request is the fallback of this chain, so a flag added to the condition above needs
            // an arm of its own.
            bool& flag = word == "--keep-capture" ? options.keep_capture
                         : word == "--force"      ? options.force
                         : word == "--quiet"      ? options.quiet
                                                  : options.request;
            flag = true;
            continue;
        }
        // Known before the value is looked at, so a misspelt option at the end is called unknown
        // and not short of a value.
        const bool takes_value = word == "-d" || word == "--capture" || word == "--send" || word == "--prompt"
                                 || word == "--node-command" || word == "--timeout" || word == "--settle"
                                 || word == "--tries" || word == "--line-end" || word == "--agw" || word == "--tcp"
                                 || word == "--command" || word == "--call";
        if (!takes_value) {
            return failed("unknown option '" + std::string(word) + "'");
        }
        if (i + 1 == args.size() || args[i + 1].empty()) {
            return failed(std::string(word) + " needs a value");
        }
        // Takes the next word whatever it looks like: "--send --quiet" sends the text "--quiet".
        const std::string_view value = args[++i];
        if (word == "--agw" || word == "--tcp" || word == "--command") {
            if (link) {
                return failed("only one of --agw, --tcp and --command may be given");
            }
            link = word == "--agw" ? LinkKind::agw : word == "--tcp" ? LinkKind::tcp : LinkKind::command;
            if (*link == LinkKind::command) {
                options.command = words_of(value);
                if (options.command.empty()) {
                    return failed("--command needs a program");
                }
            } else if (auto endpoint = platform::parse_host_port(value)) {
                options.endpoint = std::move(*endpoint);
            } else {
                return failed(std::string(word) + ": " + endpoint.error());
            }
        } else if (word == "-d") {
            options.directory = value;
        } else if (word == "--capture") {
            options.capture = std::string(value);
        } else if (word == "--call") {
            options.my_call = agw::Call::parse(value);
            if (!options.my_call) {
                return failed("'" + partjoin::shown_name(value) + "' is no call (CALL or CALL-SSID)");
            }
        } else if (word == "--node-command") {
            if (!sendable(value) || value.find_first_of(" \t") != std::string_view::npos) {
                return failed("--node-command takes one word");
            }
            options.node_command = std::string(value);
        } else if (word == "--send" || word == "--prompt") {
            if (!sendable(value)) {
                return failed(std::string(word) + " takes text without control characters");
            }
            if (word == "--prompt") {
                options.prompt = std::string(value);
            } else if (options.send.size() == most_send_lines) {
                return failed("at most " + std::to_string(most_send_lines) + " --send lines");
            } else {
                options.send.emplace_back(value);
            }
        } else if (word == "--timeout" || word == "--settle") {
            const auto milliseconds = milliseconds_of(value);
            if (!milliseconds) {
                return failed(std::string(word) + " takes seconds from 0.001 to 86400, not '" + std::string(value)
                              + "'");
            }
            (word == "--timeout" ? options.timeout_ms : options.settle_ms) = *milliseconds;
        } else if (word == "--tries") {
            // 0 is allowed and means no round of asking again.
            int tries = -1;
            const auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), tries);
            if (fault != std::errc{} || end != value.data() + value.size() || tries < 0 || tries > most_tries) {
                return failed("--tries takes 0 to " + std::to_string(most_tries) + ", not '" + std::string(value)
                              + "'");
            }
            options.tries = tries;
        } else if (value == "cr" || value == "crlf" || value == "lf") {
            // --line-end is the one option left for this branch. Another word added to takes_value
            // needs a branch before it, or its value is read as a line end.
            options.line_end = value == "cr" ? "\r" : value == "crlf" ? "\r\n" : "\n";
        } else {
            return failed("--line-end takes cr, crlf or lf, not '" + std::string(value) + "'");
        }
    }
    // Help skips the checks below, so it works without a link or files; a faulty option anywhere
    // still fails first.
    if (options.help) {
        return {std::move(options), {}};
    }
    if (options.request && options.node_command) {
        return failed("--request and --node-command exclude each other");
    }
    if (!link) {
        return failed("one of --agw, --tcp and --command is needed");
    }
    options.link = *link;
    if (options.link == LinkKind::agw) {
        if (!options.my_call) {
            return failed("--agw needs --call MYCALL");
        }
        if (operands.empty()) {
            return failed("--agw needs the STATION to connect to");
        }
        options.station = agw::Call::parse(operands.front());
        if (!options.station) {
            return failed("'" + partjoin::shown_name(operands.front()) + "' is no call (CALL or CALL-SSID)");
        }
        // Removed so that only files are left; the test for an empty list has to come after this.
        operands.erase(operands.begin());
    } else if (options.my_call) {
        return failed("--call is for --agw");
    }
    if (operands.empty()) {
        return failed("no FILE to fetch");
    }
    // Counts the words as given, so names repeated on the command line use up the limit too.
    if (operands.size() > most_files) {
        return failed("at most " + std::to_string(most_files) + " files at once");
    }
    for (const auto operand : operands) {
        const auto output = partjoin::output_name(operand);
        if (!output) {
            return failed("'" + partjoin::shown_name(operand) + "' is not a plain 8.3 file name");
        }
        WantedName name{upper(operand), *output};
        // Compared in upper case: "test.bin TEST.BIN" gives one entry, and the files keep the
        // order in which they were first named.
        const bool twice = std::any_of(options.files.begin(), options.files.end(),
                                       [&](const WantedName& other) { return other.header == name.header; });
        if (!twice) {
            options.files.push_back(std::move(name));
        }
    }
    return {std::move(options), {}};
}

} // namespace partfetch
