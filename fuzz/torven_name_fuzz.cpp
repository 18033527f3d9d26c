// Fuzz target for TORVEN's requested name: the remote user's first argument, run through
// `sevenplus::run` over an in-memory offer directory, in-memory files and working memory.
//
// Input encoding: the bytes up to the first NUL are the requested name. The rest, cut at
// every further NUL, are host names offered besides a fixed set of files; each piece that
// is a valid 8.3 name joins the offer directory upper-cased, holding its own name as bytes.
// SERVINDIR is /offer, SERVOUTDIR /out.
//
// Invariants: the title is the first line. The request is found exactly when it names an
// entry of the directory, ignoring the case of a to z; otherwise the output is exactly the
// not-found message (the name upper-cased, control characters as '?') and the hint, exit
// code 0, and no file is opened or created; a request holding '/', '\\' or ':' is not even
// searched for. Nothing is told to the operator (both directories serve). When found, only /offer/<entry> is opened
// and every part file is /out/<name> with a name that holds no '/', does not start with
// '.', and is the cleaned base name (1 to 8 printable ASCII characters, none of those
// clean_name drops) with .7pl or .p01 to .pff. Exit code 0 puts every created
// file in place and ends with the part count, "Starting transmit ...." and the read command
// for the first part. No line on standard output or in a part file starts with "//" other
// than the read commands. Every part file is CR LF lines: the header line, data lines and
// the stop line of 69 characters with valid checks (worked out apart from the format library,
// from the CRC's polynomial), and in every part but the last an empty line and the read command for the
// next part; the data lines decode back to the offered file's bytes.
#include "fuzz/fuzz_support.h"
#include "fuzz/independent_lines.h"
#include "platform/dos_rules.h"
#include "platform/fake/fake_directory.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_memory.h"
#include "sevenplus/server.h"
#include "tests/support/crlf_lines.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view offer_dir = "/offer";
constexpr std::string_view output_dir = "/out";
constexpr std::string_view title_line = "DO-7REZO-Razeze  Version: 1.0 (04.11.92)  ";
constexpr std::size_t extra_names_max = 32;
constexpr std::size_t coded_length = 69;
constexpr std::string_view framing_marker = "\xB0\xB1\xB2\xDB";
constexpr std::string_view dropped_by_clean_name = " <>=,;:*?&[]()/.\\\"~+@";

std::string pattern_bytes(std::size_t length, unsigned step)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * step + i / 251) & 0xFF);
    }
    return bytes;
}

struct OfferedFile {
    std::string name;
    std::string bytes;
    bool stamped = true;
};

const std::vector<OfferedFile>& fixed_files()
{
    static const std::vector<OfferedFile> files = {
        {"README.TXT", pattern_bytes(1000, 7)},
        {"TEST.BIN", pattern_bytes(8557, 13)},
        {"EMPTY.DAT", ""},
        {"A&B.TXT", "seventy-three"},
        {"&&.TXT", "cleaned away"},
        {"NOSTAMP", "abc", false},
        {"\xE4\xF6\xFC.TXT", pattern_bytes(62, 1)},
        {"FILE.TXT", pattern_bytes(124, 3)},
        {"FIL.TXT", "f"},
        {"LONGNAME.TXT", pattern_bytes(63, 5)},
        {"README", "r"},
    };
    return files;
}

void check_framing_line(std::string_view line)
{
    fuzz::require(line.size() == coded_length, "framing line is not 69 characters", line);
    fuzz::require(line.substr(62, 4) == framing_marker, "framing marker not in columns 62 to 65", line);
    fuzz::require(fuzz::independent_framing_holds(line), "wrong check character or line CRC of a framing line", line);
}

// Checks one data line and appends the 62 bytes it carries.
void decode_data_line(std::string_view line, unsigned index, std::string& decoded)
{
    fuzz::require(line.size() == coded_length, "data line is not 69 characters", line);
    const auto data = fuzz::independent_data_line(line);
    fuzz::require(data.has_value(), "a data line fails its checks", line);
    fuzz::require(data->index == index % 512, "wrong line index", line);
    decoded.append(data->bytes.begin(), data->bytes.end());
}

// What clean_name keeps: printable ASCII but the characters it drops. A to Z are lowered
// before bit 7 is cleared, so upper-case letters remain from the bytes 0xC1 to 0xDA.
bool is_clean_char(char c)
{
    return c > ' ' && c < 0x7F && dropped_by_clean_name.find(c) == std::string_view::npos;
}

// The header's name field: the cleaned name and extension upper-cased, a dot, blanks as padding.
bool is_header_name_char(char c)
{
    return c == ' ' || c == '.' || (!(c >= 'a' && c <= 'z') && is_clean_char(c));
}

std::string upper_short_name(std::string_view request)
{
    return platform::dos::upper_ascii(request.substr(0, request.find('.')));
}

std::string shown_name(std::string_view request)
{
    std::string shown = platform::dos::upper_ascii(request);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

// Checks one part file and appends the bytes its data lines carry.
void check_part_file(std::string_view content, unsigned part, unsigned part_count, std::string_view short_name,
                     std::string& decoded)
{
    fuzz::require(test_support::is_crlf_text(content), "part file is not CR LF lines", content);
    const auto lines = test_support::split_crlf_lines(content);
    const bool last = part == part_count;
    fuzz::require(lines.size() >= (last ? 3u : 5u), "part file too short", content);
    const std::size_t stop = last ? lines.size() - 1 : lines.size() - 3;

    check_framing_line(lines[0]);
    char expected[80];
    std::snprintf(expected, sizeof expected, " go_7+. %03u of %03u ", part, part_count);
    fuzz::require(lines[0].starts_with(expected), "header line names the wrong part", lines[0]);
    const auto header_name = lines[0].substr(19, 12);
    fuzz::require(std::all_of(header_name.begin(), header_name.end(), is_header_name_char),
                  "header name holds a character clean_name drops", lines[0]);

    for (std::size_t i = 1; i < stop; ++i) {
        fuzz::require(!lines[i].starts_with("//"), "a data line starts with //", lines[i]);
        decode_data_line(lines[i], static_cast<unsigned>(i - 1), decoded);
    }
    check_framing_line(lines[stop]);
    // In the stop line a 0xB1 after 0xB0 shows as '?', so that the marker at column 62 is the first.
    std::string stop_name(short_name);
    for (std::size_t i = 1; i < stop_name.size(); ++i) {
        if (stop_name[i - 1] == '\xB0' && stop_name[i] == '\xB1') {
            stop_name[i] = '?';
        }
    }
    if (part_count == 1) {
        std::snprintf(expected, sizeof expected, " stop_7+. (%s.7PL) [", stop_name.c_str());
    } else {
        std::snprintf(expected, sizeof expected, " stop_7+. (%s.P%02X/%02X) [", stop_name.c_str(), part, part_count);
    }
    fuzz::require(lines[stop].starts_with(expected), "stop line does not name the part", lines[stop]);
    if (!last) {
        std::snprintf(expected, sizeof expected, "//E //Read %.*s.P%02X", static_cast<int>(short_name.size()),
                      short_name.data(), part + 1);
        fuzz::require(lines[stop + 1].empty() && lines[stop + 2] == expected, "wrong read command for the next part",
                      content.substr(content.size() - std::min<std::size_t>(content.size(), 40)));
    }
}

void check_part_file_name(std::string_view path)
{
    fuzz::require(path.starts_with(std::string(output_dir) + "/"), "part file outside the output directory", path);
    const auto name = path.substr(output_dir.size() + 1);
    fuzz::require(!name.empty() && name.find('/') == std::string_view::npos, "part file name holds '/'", path);
    fuzz::require(name.front() != '.', "part file name starts with '.'", path);
    const auto dot = name.rfind('.');
    fuzz::require(dot != std::string_view::npos && dot >= 1 && dot <= 8, "part file base name is not 1 to 8", path);
    const auto base = name.substr(0, dot);
    fuzz::require(std::all_of(base.begin(), base.end(), is_clean_char), "part file name holds a dropped character",
                  path);
    const auto suffix = name.substr(dot);
    const bool part_suffix =
        suffix.size() == 4 && suffix[1] == 'p' && std::isxdigit(static_cast<unsigned char>(suffix[2]))
        && std::isxdigit(static_cast<unsigned char>(suffix[3])) && !std::isupper(static_cast<unsigned char>(suffix[2]))
        && !std::isupper(static_cast<unsigned char>(suffix[3])) && suffix != ".p00";
    fuzz::require(suffix == ".7pl" || part_suffix, "part file suffix is neither .7pl nor .p01 to .pff", path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto pieces = fuzz::split_at_nul(fuzz::as_text(data, size));
    const std::string& request = pieces.front();

    std::map<std::string, OfferedFile> offered;
    for (const auto& file : fixed_files()) {
        offered[file.name] = file;
    }
    for (std::size_t i = 1; i < pieces.size() && i <= extra_names_max; ++i) {
        if (platform::dos::is_valid_83_name(pieces[i])) {
            const auto name = platform::dos::upper_ascii(pieces[i]);
            offered.emplace(name, OfferedFile{name, name});
        }
    }
    platform::FakeDirectorySearch directories;
    platform::FakeFileService files;
    auto& listing = directories.directories[std::string(offer_dir)];
    for (const auto& [name, file] : offered) {
        listing.push_back(name);
        platform::FakeFileService::Offered stored{file.bytes};
        if (!file.stamped) {
            stored.dos_date_time.reset();
        }
        files.offered[std::string(offer_dir) + "/" + name] = stored;
    }
    platform::FakeWorkingMemory memory;
    platform::StringSink out;
    platform::StringSink operator_log;
    const std::vector<std::string_view> args = {request};
    const sevenplus::Environment environment{std::string(offer_dir), std::string(output_dir)};
    const int code = sevenplus::run(args, environment, {directories, files, memory}, out, operator_log);
    fuzz::require(operator_log.text.empty(), "directories that serve were reported to the operator", operator_log.text);

    fuzz::require(out.text.starts_with(std::string(title_line) + "\r\n"), "title is not the first line", out.text);
    const auto wanted = offered.find(platform::dos::upper_ascii(request));
    if (wanted == offered.end()) {
        const std::string expected = std::string(title_line) + "\r\nSRI, no file named >>" + shown_name(request)
                                     + "<< found!\r\nUse //RUN LISMET ";
        fuzz::require(out.text == expected, "a request that names no entry was not answered as not found", out.text);
        fuzz::require(code == 0, "not found did not end with code 0", request);
        fuzz::require(files.opened.empty() && files.created.empty(), "a file was touched for a request not found",
                      request);
        fuzz::require(request.find_first_of(":\\/") == std::string::npos || directories.listed.empty(),
                      "a request with a drive or directory part was searched for", request);
        return 0;
    }
    fuzz::require(out.text.find("SRI, no file named") == std::string::npos, "an existing entry was not found", request);
    for (const auto& path : files.opened) {
        fuzz::require(path == std::string(offer_dir) + "/" + wanted->first, "opened another file than the request",
                      path);
    }
    for (const auto& path : files.created) {
        check_part_file_name(path);
    }

    fuzz::require(test_support::is_crlf_text(out.text), "output is not CR LF lines", out.text);
    const auto lines = test_support::split_crlf_lines(out.text);
    const auto short_name = upper_short_name(request);
    const auto read_command = [&](std::string_view suffix) {
        return "//E //Read  " + short_name + std::string(suffix);
    };
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        fuzz::require(!lines[i].starts_with("//"), "a line before the last starts with //", lines[i]);
    }
    if (code != 0) {
        fuzz::require(code == 1 || code == 2, "exit code is none of 0, 1, 2", out.text);
        fuzz::require(code != 2 || wanted->second.bytes.empty(), "exit code 2 for a file that can be read", out.text);
        fuzz::require(!lines.back().starts_with("//"), "a failed run ends with a read command", out.text);
        fuzz::require(files.placed.size() <= files.created.size(), "more files placed than created", request);
        return 0;
    }

    const unsigned part_count = static_cast<unsigned>(files.created.size());
    fuzz::require(part_count >= 1 && files.placed.size() == part_count, "not every created part file is in place",
                  out.text);
    char announced[64];
    std::snprintf(announced, sizeof announced, "%u Part(s) of %s prepared for transmit!", part_count,
                  short_name.c_str());
    fuzz::require(lines.size() >= 4 && lines[lines.size() - 3] == announced
                      && lines[lines.size() - 2] == "Starting transmit ...."
                      && lines.back() == read_command(part_count == 1 ? ".7PL" : ".P01"),
                  "the final lines do not announce the parts", out.text);

    std::string decoded;
    for (unsigned part = 1; part <= part_count; ++part) {
        const auto& path = files.created[part - 1];
        const auto placed = files.placed.find(path);
        fuzz::require(placed != files.placed.end(), "a part file is not in place", path);
        check_part_file(placed->second, part, part_count, short_name, decoded);
    }
    const auto& bytes = wanted->second.bytes;
    fuzz::require(decoded.size() >= bytes.size() && decoded.compare(0, bytes.size(), bytes) == 0
                      && std::all_of(decoded.begin() + static_cast<std::ptrdiff_t>(bytes.size()), decoded.end(),
                                     [](char c) { return c == '\0'; }),
                  "the data lines do not decode to the offered file", request);
    return 0;
}
