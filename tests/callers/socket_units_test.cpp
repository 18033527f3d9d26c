// Each systemd socket unit of examples/remote with its service, served through
// systemd-socket-activate: the service's command line is read from the shipped unit itself
// (ExecStart=, Environment=, EnvironmentFile=, expanded as systemd expands them), with only
// the paths put in for the test, so that what is tested is the unit as it ships. A connection
// then gets a file's parts or the listing, within the limit, with no false line.
#include "tests/callers/caller_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

using namespace callers;
namespace fs = std::filesystem;

// A full path, because Caller's execve does not search PATH.
constexpr const char* socket_activate = "/usr/bin/systemd-socket-activate";
constexpr const char* examples = "examples/remote";
// What systemd gives every service before its own Environment= settings.
constexpr const char* service_path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr const char* instance = "test"; // %i of a service started per connection

// A unit file's settings: "Section.Key" with every value, in order.
using Unit = std::map<std::string, std::vector<std::string>>;

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t\r");
    // Inner blanks stay: for " a b " first is 1 and last is 3, which gives the 3 characters "a b".
    // The CR is in the trailing set alone, for lines that end in CR LF.
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

Unit parse_unit(const std::string& text)
{
    Unit unit;
    std::istringstream lines(text);
    std::string section;
    std::string line;
    while (std::getline(lines, line)) {
        // A backslash at the end joins the next line with a blank in its place, so "ExecStart=/a\"
        // and "b" become "ExecStart=/a b". At the end of the text the line is used as far as it
        // goes.
        while (line.ends_with('\\')) {
            line.pop_back();
            std::string next;
            if (!std::getline(lines, next)) {
                break;
            }
            line += " " + next;
        }
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            // Splits at the first equals sign, so "Environment=A=b" under [Service] adds "A=b" to
            // "Service.Environment". Repeated keys collect their values, which environment_of
            // needs in file order.
            unit[section + "." + trimmed(line.substr(0, equals))].push_back(trimmed(line.substr(equals + 1)));
        }
    }
    return unit;
}

// For settings where the last one counts. A key that is missing gives an empty string, which the
// callers treat as not set.
std::string last(const Unit& unit, const std::string& key)
{
    const auto found = unit.find(key);
    return found == unit.end() || found->second.empty() ? "" : found->second.back();
}

// Words as systemd splits a setting: at blanks, with "..." and '...' quoting and \ escaping.
std::vector<std::string> split_words(const std::string& text)
{
    std::vector<std::string> words;
    // Optional, so that a quoted empty word differs from no word: `a "" 'b c'` gives "a", "" and
    // "b c", while a run of blanks adds nothing.
    std::optional<std::string> word;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Comes before the quote checks, so an escaped quote is an ordinary character, inside
        // quotes as well. A backslash at the very end is kept as it is.
        if (c == '\\' && i + 1 < text.size()) {
            word = word.value_or("") + text[++i];
        } else if (c == quote) {
            quote = 0;
        } else if (quote != 0) {
            word = word.value_or("") + c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Opens a word even if nothing follows before the closing quote, and continues one
            // already begun: a"b c" is the single word "ab c".
            word = word.value_or("");
        } else if (c == ' ' || c == '\t') {
            if (word) {
                words.push_back(*word);
                word.reset();
            }
        } else {
            word = word.value_or("") + c;
        }
    }
    // The last word has no blank behind it to push it.
    if (word) {
        words.push_back(*word);
    }
    return words;
}

// Specifiers of a command line: %% and the instance; the test knows no others.
std::string expand_specifiers(const std::string& word)
{
    std::string result;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // A percent sign at the end of the word has no specifier and is kept.
        if (word[i] != '%' || i + 1 == word.size()) {
            result += word[i];
            continue;
        }
        const char specifier = word[++i];
        if (specifier == '%') {
            result += '%';
        } else if (specifier == 'i' || specifier == 'I') {
            result += instance;
        } else {
            // Drops the specifier and goes on, so the test fails with its name but still runs the
            // rest.
            ADD_FAILURE() << "the command line holds %" << specifier << ", which this test does not expand";
        }
    }
    return result;
}

// ExecStart= as systemd runs it: the prefixes of the program taken off, $NAME as words of
// their own, ${NAME} within a word, specifiers expanded.
std::vector<std::string> command_line(const std::string& exec_start, const Environment& environment)
{
    std::string line = exec_start;
    // Without any other character find_first_not_of gives npos; min turns that into the full
    // length, and the line becomes empty.
    line.erase(0, std::min(line.find_first_not_of("-@:+!"), line.size()));
    std::vector<std::string> words;
    // An unset variable fails the test and expands to nothing, so a unit that relies on a variable
    // it does not define is noticed.
    const auto value = [&](const std::string& name) {
        const auto found = environment.find(name);
        if (found == environment.end()) {
            ADD_FAILURE() << "the command line uses $" << name << ", which the unit does not set";
            return std::string();
        }
        return found->second;
    };
    for (std::string word : split_words(line)) {
        // $NAME standing alone is split into words: with OPTS holding "-a -b" it adds two, and
        // with an empty value none.
        if (word.size() > 1 && word[0] == '$' && word[1] != '{') {
            for (const auto& part : split_words(value(word.substr(1)))) {
                words.push_back(part);
            }
            continue;
        }
        for (auto open = word.find("${"); open != std::string::npos; open = word.find("${", open)) {
            const auto close = word.find('}', open);
            const std::string expansion = value(word.substr(open + 2, close - open - 2));
            word.replace(open, close - open + 1, expansion);
            // Goes on behind the inserted value, so a "${" within the value is not expanded again.
            open += expansion.size();
        }
        words.push_back(expand_specifiers(word));
    }
    return words;
}

// The file of the examples that an EnvironmentFile= path installs, found by its name. Only the
// examples are searched: a build tree may sit anywhere in the source tree, under any name, and
// holds files of the same names (the programs among them).
std::optional<std::string> shipped_as(const std::string& installed_path)
{
    const auto name = fs::path(installed_path).filename();
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(SOURCE_DIR) / "examples")) {
        if (entry.is_regular_file() && entry.path().filename() == name) {
            return entry.path().string();
        }
    }
    return std::nullopt;
}

// The service's environment: Environment=, then EnvironmentFile= over it, as systemd reads them.
Environment environment_of(const Unit& service)
{
    Environment environment;
    // A later assignment to the same name replaces the earlier one, and text without an equals
    // sign is ignored.
    const auto assign = [&](const std::string& assignment) {
        const auto equals = assignment.find('=');
        if (equals != std::string::npos) {
            environment[assignment.substr(0, equals)] = assignment.substr(equals + 1);
        }
    };
    if (const auto found = service.find("Service.Environment"); found != service.end()) {
        for (const auto& setting : found->second) {
            for (const auto& assignment : split_words(setting)) {
                assign(assignment);
            }
        }
    }
    // Has to follow the loop above, so that a variable set in both places ends with the file's
    // value.
    if (const auto found = service.find("Service.EnvironmentFile"); found != service.end()) {
        for (std::string path : found->second) {
            // A leading "-" marks a file that may be missing. It is cut off before the search, and
            // the absence of such a file is then no failure.
            const bool optional = path.starts_with('-');
            const auto file = shipped_as(optional ? path.substr(1) : path);
            if (!file) {
                if (!optional) {
                    ADD_FAILURE() << "no file of the source tree is installed as " << path;
                }
                continue;
            }
            std::istringstream lines(test_support::read_file(*file));
            for (std::string line; std::getline(lines, line);) {
                line = trimmed(line);
                if (!line.empty() && line[0] != '#' && line[0] != ';') {
                    // Splitting removes the quotes: NAME="a b" becomes the one word NAME=a b. Just
                    // the first word of the line is used.
                    const auto words = split_words(line);
                    assign(words.empty() ? "" : words.front());
                }
            }
        }
    }
    return environment;
}

// What a remote sends to the service's command line, and what it must get back.
struct Exchange {
    // Each line ends in a lone CR, whatever line end the answer uses.
    std::string input;
    // The answer must hold the parts of TEST.BIN.
    bool file = false;
    // The answer must hold what lismet prints for "*.*".
    bool listing = false;
    // The line end expected in the answer, CR LF unless the command has --line-end.
    std::string line_end = "\r\n";
};

Exchange exchange_for(const std::vector<std::string>& command)
{
    Exchange exchange;
    const auto mode = std::find_if(command.begin(), command.end(),
                                   [](const std::string& word) { return word == "session" || word == "request"; });
    // The bound on option + 1 covers a command that ends with --line-end and no value.
    if (const auto option = std::find(command.begin(), command.end(), "--line-end");
        option != command.end() && option + 1 != command.end()) {
        exchange.line_end = option[1] == "cr" ? "\r" : option[1] == "lf" ? "\n" : "\r\n";
    }
    if (mode == command.end()) {
        ADD_FAILURE() << "the command line starts neither a session nor a request";
    } else if (*mode == "session") {
        // A session is asked for both the file and the listing, then told to quit, so that the
        // connection ends and read_to_end can return. The line end found above is carried over
        // because the assignment replaces the whole struct.
        exchange = {"//RUN TORVEN TEST.BIN\r//DIR\r//QUIT\r", true, true, exchange.line_end};
    } else if (command.back() == "torven") {
        // For a request the last word of the command names the program, and the input is that
        // program's argument.
        exchange = {"TEST.BIN\r", true, false, exchange.line_end};
    } else if (command.back() == "lismet") {
        exchange = {"*.*\r", false, true, exchange.line_end};
    } else {
        ADD_FAILURE() << "the test knows no request for " << command.back();
    }
    return exchange;
}

std::vector<std::string> socket_units()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / examples)) {
        if (entry.path().extension() == ".socket") {
            names.push_back(entry.path().stem().string());
        }
    }
    // A directory is read in no particular order; sorting keeps the order of the tests the same
    // between runs.
    std::sort(names.begin(), names.end());
    return names;
}

class SocketUnit : public ::testing::TestWithParam<std::string> {
protected:
    // One connection to the shipped socket unit `GetParam()` and its service, with the
    // settings of the shipped default file changed by `settings`: what the remote received.
    std::string connect(const std::map<std::string, std::string>& settings, Exchange& exchange)
    {
        const std::string name = GetParam();
        const Unit socket = parse_unit(shipped(std::string(examples) + "/" + name + ".socket"));
        const bool accept = last(socket, "Socket.Accept") == "yes";
        const std::string service_name = last(socket, "Socket.Service").empty()
                                             ? name + (accept ? "@" : "") + ".service"
                                             : last(socket, "Socket.Service");
        const Unit service = parse_unit(shipped(std::string(examples) + "/" + service_name));

        Environment environment = environment_of(service);
        for (auto& [variable, value] : environment) {
            value = replaced(value, station.paths());
        }
        environment["SERVINDIR"] = station.offer;
        environment["SERVOUTDIR"] = station.out;
        for (const auto& [variable, value] : settings) {
            environment[variable] = value;
        }
        const auto command = command_line(replaced(last(service, "Service.ExecStart"), station.paths()), environment);
        EXPECT_FALSE(command.empty()) << service_name << " has no ExecStart=";
        exchange = exchange_for(command);

        std::vector<std::string> activate{socket_activate};
        if (accept) {
            activate.push_back("--accept");
        }
        if (last(service, "Service.StandardInput") == "socket") {
            activate.push_back("--inetd");
        }
        for (const auto& [variable, value] : environment) {
            activate.push_back("--setenv=" + variable + "=" + value);
        }
        activate.insert(activate.end(), command.begin(), command.end());

        // The listening socket is made here and passed on as systemd passes it, so that every
        // run has a port of its own.
        int port = 0;
        const auto listener = loopback_listener(port);
        Caller activator(
            {activate, {{"PATH", service_path}}, station.root.path + "/activate.log", -1, listener.get(), {}});

        Remote remote(port);
        const auto start = std::chrono::steady_clock::now();
        remote.send(exchange.input);
        EXPECT_TRUE(remote.read_to_end()) << remote.received;
        EXPECT_LT(seconds_since(start), std::chrono::duration<double>(request_limit).count());
        return remote.received;
    }

    Station station;
};

TEST_P(SocketUnit, AConnectionGetsWhatItsServiceServes)
{
    skip_for(unavailable(socket_activate, "systemd", false));
    if (IsSkipped() || HasFailure()) {
        return;
    }
    Exchange exchange;
    const std::string received = connect({}, exchange);
    expect_no_false_line(received);
    if (exchange.file) {
        expect_file(received, exchange.line_end, station.offered("TEST.BIN"));
    }
    if (exchange.listing) {
        EXPECT_NE(std::string::npos, received.find(with_line_end(station.listing("*.*"), exchange.line_end)))
            << received;
    }
    EXPECT_TRUE(test_support::list_directory(station.out).empty()) << "a session directory is left behind";
}

// A bad setting in the station's settings file: the remote is told in one line that the station
// cannot serve now, instead of a reset.
TEST_P(SocketUnit, ABadSettingGivesTheRemoteOneLine)
{
    skip_for(unavailable(socket_activate, "systemd", false));
    if (IsSkipped() || HasFailure()) {
        return;
    }
    Exchange exchange;
    EXPECT_EQ("*** Sorry, this station cannot serve files now.\r\n", connect({{"STATION_LINE_END", "crx"}}, exchange));
    EXPECT_TRUE(test_support::list_directory(station.out).empty());
}

INSTANTIATE_TEST_SUITE_P(Shipped, SocketUnit, ::testing::ValuesIn(socket_units()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             // GoogleTest takes letters, digits and underscores in a test name, so
                             // "a-b@c" becomes "a_b_c". Names must stay distinct after this, as
                             // duplicates are refused.
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

} // namespace
