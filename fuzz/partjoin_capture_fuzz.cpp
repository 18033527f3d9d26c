// Fuzz target for partjoin's input: a capture of any bytes, run through `partjoin::run` as its
// standard input over an in-memory output directory.
//
// Input encoding: byte 0 holds the settings, the rest is the capture. Bit 0 gives --check,
// bit 1 --force, bit 3 puts test.bin and readme.txt in the directory beforehand. With bit 2 every
// line of 69 characters is sealed anew before the run (a framing line's check character and line
// CRC, a data line's check field and line CRC, bytes that are no symbol made symbols), so that
// mutated headers, stop lines and data lines hold their checks and their values are what is
// tried. Bits 4 to 7 set how many bytes one read of the input gives (0: 4096).
//
// Invariants: the exit code is 0, 1 or 2, and nothing goes to standard error. The report is CR
// LF lines without another control character, and a line that starts with "//" is a //Read
// command. Nothing is written with --check, and a file that was there stays unless --force. Every
// file written is out/NAME with NAME a plain 8.3 name in lower case, its length is the length a
// header line of that name carries, and each of its 62-byte blocks (the last one up to the
// length) is what a data line of the capture carries whose checks hold; both checked apart from
// the format library.
#include "fuzz/fuzz_support.h"
#include "fuzz/independent_lines.h"
#include "partjoin/partjoin.h"
#include "platform/dos_rules.h"
#include "platform/fake/fake_byte_sources.h"
#include "platform/fake/fake_whole_files.h"
#include "sevenplus_format/coded_line.h"
#include "sevenplus_format/tables.h"
#include "tests/support/crlf_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace format = sevenplus::format;

constexpr std::string_view output_dir = "out";
const std::map<std::string, platform::FakeWholeFiles::File> existing{{"out/test.bin", {"older", std::nullopt}},
                                                                     {"out/readme.txt", {"older", std::nullopt}}};

// One line of 69 characters with its checks made to hold.
void seal(std::string& line)
{
    format::CodedLine coded{};
    std::copy(line.begin(), line.end(), coded.begin());
    if (line.compare(format::marker_column, format::framing_marker.size(), format::framing_marker) == 0) {
        format::seal_framing_line(coded);
    } else {
        std::uint32_t field = 0;
        for (std::size_t i = 67; i-- > 64;) {
            field = field * 216
                    + static_cast<std::uint32_t>(
                        std::max<int>(0, format::digit_table[static_cast<unsigned char>(line[i])]));
        }
        for (std::size_t i = 0; i < format::data_symbols; ++i) {
            const auto byte = static_cast<unsigned char>(coded[i]);
            if (format::digit_table[byte] < 0) {
                coded[i] = static_cast<char>(format::symbol_table[byte % format::symbol_count]);
            }
        }
        field = ((field >> 14) % 512 << 14)
                + (format::crc_of(std::string_view(coded.data(), format::data_symbols)) & 0x3FFF);
        coded[64] = static_cast<char>(format::symbol_table[field % 216]);
        coded[65] = static_cast<char>(format::symbol_table[field / 216 % 216]);
        coded[66] = static_cast<char>(format::symbol_table[field / (216 * 216)]);
        format::append_line_crc(coded);
    }
    line.assign(coded.begin(), coded.end());
}

// Cuts `capture` into its lines as partjoin does: at every CR and LF, trailing blanks removed.
std::vector<std::string> lines_of(std::string_view capture)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : capture) {
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    for (auto& each : lines) {
        each.erase(each.find_last_not_of(" \t") + 1);
    }
    return lines;
}

// `capture` with every line of 69 characters sealed, line ends kept.
std::string sealed(std::string_view capture)
{
    std::string out;
    std::string line;
    const auto flush = [&] {
        if (line.size() == format::line_length) {
            seal(line);
        }
        out += line;
        line.clear();
    };
    for (const char c : capture) {
        if (c == '\r' || c == '\n') {
            flush();
            out += c;
        } else {
            line += c;
        }
    }
    flush();
    return out;
}

bool is_plain_lower_83(std::string_view name)
{
    return platform::dos::is_valid_83_name(name) && platform::dos::lower_ascii(name) == name
           && std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::as_text(data, size);
    const unsigned settings = input.empty() ? 0 : static_cast<unsigned char>(input.front());
    const bool check = (settings & 1) != 0;
    const bool force = (settings & 2) != 0;
    const std::string capture = (settings & 4) != 0 ? sealed(input.substr(input.empty() ? 0 : 1))
                                                    : std::string(input.substr(input.empty() ? 0 : 1));

    platform::FakeByteSources inputs;
    inputs.standard_input_bytes = {capture};
    inputs.chunk = (settings >> 4) == 0 ? 4096 : (settings >> 4) * 37;
    platform::FakeWholeFiles outputs;
    if ((settings & 8) != 0) {
        outputs.files.insert(existing.begin(), existing.end());
    }
    const auto before = outputs.files;
    std::vector<std::string> args{"-d", std::string(output_dir)};
    if (check) {
        args.push_back("--check");
    }
    if (force) {
        args.push_back("--force");
    }
    const std::vector<std::string_view> views(args.begin(), args.end());
    platform::StringSink out;
    platform::StringSink errors;
    const int code = partjoin::run(views, {inputs, outputs}, out, errors);

    fuzz::require(code == 0 || code == 1 || code == 2, "exit code is none of 0, 1, 2", out.text);
    fuzz::require(errors.text.empty(), "a fault of the run from a capture alone", errors.text);
    fuzz::require(test_support::is_crlf_text(out.text), "the report is not CR LF lines", out.text);
    for (const auto line : test_support::split_crlf_lines(out.text)) {
        fuzz::require(std::none_of(line.begin(), line.end(), platform::dos::is_control_char),
                      "a control character in the report", line);
        fuzz::require(!line.starts_with("//") || line.starts_with("//Read "),
                      "a line starting with // that is no //Read command", line);
    }
    fuzz::require(!check || outputs.written.empty(), "a file was written with --check", out.text);
    if (!force) {
        for (const auto& [path, file] : before) {
            fuzz::require(outputs.files.at(path) == file, "a file that was there was replaced without --force", path);
        }
    }

    // What the capture's lines carry, checked apart from the format library.
    std::set<std::array<unsigned char, 62>> carried;
    std::set<std::pair<std::string, std::size_t>> announced; // lower-case name, length
    for (const auto& line : lines_of(capture)) {
        if (const auto decoded = fuzz::independent_data_line(line)) {
            carried.insert(decoded->bytes);
        } else if (line.starts_with(" go_7+. ") && fuzz::independent_framing_holds(line)) {
            std::string name = line.substr(19, 12);
            name.erase(name.find_last_not_of(' ') + 1);
            std::size_t length = 0;
            for (const char c : line.substr(32, 7)) {
                length = length * 10 + static_cast<std::size_t>(c >= '0' && c <= '9' ? c - '0' : 0);
            }
            announced.emplace(platform::dos::lower_ascii(name), length);
        }
    }
    for (const auto& path : outputs.written) {
        fuzz::require(path.starts_with(std::string(output_dir) + "/"), "a file written outside the directory", path);
        const std::string name = path.substr(output_dir.size() + 1);
        fuzz::require(is_plain_lower_83(name), "a file written under a name that is no plain 8.3 name", path);
        const auto written = outputs.files.find(path);
        if (written == outputs.files.end() || (before.count(path) != 0 && before.at(path) == written->second)) {
            continue; // refused: it exists
        }
        const std::string& bytes = written->second.bytes;
        fuzz::require(announced.count({name, bytes.size()}) != 0,
                      "a file written without a header of its name and length", path);
        for (std::size_t offset = 0; offset < bytes.size(); offset += 62) {
            const std::size_t count = std::min<std::size_t>(62, bytes.size() - offset);
            std::array<unsigned char, 62> block{};
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, block.begin());
            // The last block is compared up to the length: what stands behind it is not the file's.
            const bool from_a_line =
                count == 62 ? carried.count(block) != 0
                            : std::any_of(carried.begin(), carried.end(), [&](const auto& line) {
                                  return std::equal(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(count),
                                                    block.begin());
                              });
            fuzz::require(from_a_line, "written bytes that no checked data line carries", path);
        }
    }
    return 0;
}
