// Fuzz target for LISMET's pattern: the remote user's first argument, run through
// `dirlist::run` over an in-memory offer directory.
//
// Input encoding: the bytes up to the first NUL are the pattern. The rest, cut at every
// further NUL, are host names offered besides a fixed set of DOS names; each piece that is
// a valid 8.3 name joins the directory upper-cased, the others are dropped, as the host
// search drops them.
//
// Invariants: exit code 0; the output is CR LF lines; "?" gives exactly the usage line;
// otherwise the last line is "End of list: N File(s) found" after exactly N name lines,
// each a "%-8s.%-3s" line of a valid upper-case 8.3 name of the directory, strictly
// ascending byte-wise, and the listed names are exactly the directory's names that the
// pattern matches under DOS wildcard rules (none when it holds ':', '\' or '/'). The DOS
// rules are checked against a matcher written here from the rules, not the platform's.
#include "dirlist/lister.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos_rules.h"
#include "platform/fake/fake_directory.h"
#include "tests/support/crlf_lines.h"

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view offer_dir = "/offer";
constexpr std::size_t extra_names_max = 64;

const std::vector<std::string> fixed_names = {
    "README",   "A.B",      "ABCDEFGH.TXT",      "AB1.TXT",      "AB.TXT",       "ABC.DOC",
    "AB-X.TXT", "FILE.TXT", "FIL.TXT",           "FILE1.TXT",    "LONGNAME.TXT", "X",
    "X.Y",      "$#!.~{}",  "\x80\xE4\xFF.\x81", "12345678.123", "_.ZIP",
};

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One field of a name (base, width 8, or extension, width 3) against the same field of the
// pattern: a missing character is a blank, '?' matches any character or a blank, '*'
// matches the rest of the field, pattern characters past the width do not count.
bool field_matches(std::string_view pattern, std::string_view name, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) {
        const char p = i < pattern.size() ? pattern[i] : ' ';
        if (p == '*') {
            return true;
        }
        const char n = i < name.size() ? name[i] : ' ';
        if (p != '?' && upper(p) != upper(n)) {
            return false;
        }
    }
    return true;
}

bool dos_matches(std::string_view pattern, std::string_view name)
{
    const auto dot = pattern.find('.');
    if (dot != std::string_view::npos && pattern.find('.', dot + 1) != std::string_view::npos) {
        return false;
    }
    const auto name_dot = name.find('.');
    const auto name_ext = name_dot == std::string_view::npos ? std::string_view() : name.substr(name_dot + 1);
    const auto pattern_ext = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
    return field_matches(pattern.substr(0, dot), name.substr(0, name_dot), 8)
           && field_matches(pattern_ext, name_ext, 3);
}

// The stored name that a "%-8s.%-3s" line shows; names hold no blanks, so trailing blanks are padding.
std::string name_of_line(std::string_view line)
{
    fuzz::require(line.size() == 12 && line[8] == '.', "name line is not 8.3 columns", line);
    auto trimmed = [](std::string_view field) {
        const auto end = field.find_last_not_of(' ');
        return field.substr(0, end == std::string_view::npos ? 0 : end + 1);
    };
    const auto base = trimmed(line.substr(0, 8));
    const auto extension = trimmed(line.substr(9));
    return extension.empty() ? std::string(base) : std::string(base) + "." + std::string(extension);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto pieces = fuzz::split_at_nul(fuzz::as_text(data, size));
    const std::string& pattern = pieces.front();

    std::set<std::string> directory(fixed_names.begin(), fixed_names.end());
    for (std::size_t i = 1; i < pieces.size() && i <= extra_names_max; ++i) {
        if (platform::dos::is_valid_83_name(pieces[i])) {
            directory.insert(platform::dos::upper_ascii(pieces[i]));
        }
    }
    platform::FakeDirectorySearch search;
    search.directories[std::string(offer_dir)] = {directory.begin(), directory.end()};

    platform::StringSink out;
    platform::StringSink operator_log;
    const std::vector<std::string_view> args = {pattern};
    const int code = dirlist::run(args, offer_dir, search, out, operator_log);
    fuzz::require(code == 0, "lismet did not end with code 0", pattern);
    fuzz::require(operator_log.text.empty(), "an offer directory that exists was reported to the operator",
                  operator_log.text);

    fuzz::require(test_support::is_crlf_text(out.text), "output is not CR LF lines", out.text);
    const auto lines = test_support::split_crlf_lines(out.text);
    if (pattern == "?") {
        fuzz::require(out.text == "USAGE: LISMET <*.*>\r\n", "'?' did not give the usage line", out.text);
        return 0;
    }

    fuzz::require(!lines.empty(), "no count line", pattern);
    const std::size_t listed = lines.size() - 1;
    char count_line[64];
    std::snprintf(count_line, sizeof count_line, "End of list: %zu File(s) found", listed);
    fuzz::require(lines.back() == count_line, "last line is not the count of the name lines", out.text);

    std::vector<std::string> expected;
    if (pattern.find_first_of(":\\/") == std::string::npos) {
        for (const auto& name : directory) {
            if (dos_matches(pattern, name)) {
                expected.push_back(name);
            }
        }
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < listed; ++i) {
        names.push_back(name_of_line(lines[i]));
        const std::string& name = names.back();
        fuzz::require(platform::dos::is_valid_83_name(name), "listed name is not a valid 8.3 name", name);
        fuzz::require(platform::dos::upper_ascii(name) == name, "listed name is not upper case", name);
        fuzz::require(directory.count(name) == 1, "listed name is not in the directory", name);
        fuzz::require(pattern.find_first_of(":\\/") == std::string::npos, "a directory part listed names", pattern);
        fuzz::require(dos_matches(pattern, name), "listed name does not match the pattern", pattern + " / " + name);
        fuzz::require(i == 0 || names[i - 1] < name, "names not strictly ascending", name);
    }
    fuzz::require(names == expected, "listing differs from the matching names", pattern);
    return 0;
}
