// Fuzz target for VELORIN's EMS_EMULATION file: the parser on the file's bytes, and the
// whole `emsreport::run` on the same bytes held in the in-memory file service, so no file
// on disk is read or written.
//
// Input encoding: the fuzz bytes are the emulation file's contents, whole.
//
// Invariants. A bad file: the problem names a line of the file (1 to its number of lines)
// and one printable line of text, which quotes no more than a few dozen bytes of the file; the lines before it parse
// without a problem and the file cut after that line gives the same problem (it is the first); `run` ends with exit
// code 2 and writes exactly one CR LF line, ending in ", line N: " and that text. A good file: the settings keep their
// limits (at most 254 handles, numbers 1 to 65535 and distinct, names zero-padded printable bytes, failing functions
// among 41h, 42h, 4Bh, 54h and distinct); written back out as a settings file they parse to the same settings; `run`
// ends with exit code 0 and writes exactly the report of the manager emulated from the parsed settings, whose handle
// line and handle rows agree with the settings.
#include "emsreport/report.h"
#include "emsreport/reporter.h"
#include "fuzz/fuzz_support.h"
#include "platform/ems_emulation.h"
#include "platform/fake/fake_files.h"
#include "platform/text_out.h"
#include "tests/support/crlf_lines.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<std::uint8_t, 4> failable_functions{0x41, 0x42, 0x4B, 0x54};

constexpr std::string_view emulation_path = "/ems/manager.ems";

std::size_t line_count(std::string_view text)
{
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The text up to and including the line end of its `lines`-th line (all of it when shorter).
std::string_view first_lines(std::string_view text, std::size_t lines)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < lines && end < text.size(); ++i) {
        const auto newline = text.find('\n', end);
        end = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    return text.substr(0, end);
}

bool is_printable_line(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 0x7F; });
}

std::string name_text(const std::array<char, 8>& name)
{
    const auto end = std::find(name.begin(), name.end(), '\0');
    return std::string(name.begin(), end);
}

void check_name(const std::array<char, 8>& name, bool device)
{
    const auto text = name_text(name);
    const bool padded = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(text.size()), name.end(),
                                    [](char c) { return c == '\0'; });
    fuzz::require(padded, "name is not zero-padded", std::string_view(name.data(), name.size()));
    fuzz::require(!device || text.size() == name.size(), "device name is not 8 bytes", text);
    fuzz::require(std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F && c != '#'; }),
                  "name holds a byte a settings file cannot hold", text);
}

void check_limits(const platform::EmsEmulation& settings)
{
    check_name(settings.device, true);
    fuzz::require(settings.handles.size() <= platform::ems_max_listed_handles, "more than 254 handles");
    for (std::size_t i = 0; i < settings.handles.size(); ++i) {
        const auto& handle = settings.handles[i];
        fuzz::require(handle.number != 0, "handle 0 among the listed handles");
        check_name(handle.name, false);
        fuzz::require(name_text(handle.name) != "-", "a handle named -");
        for (std::size_t j = 0; j < i; ++j) {
            fuzz::require(settings.handles[j].number != handle.number, "a handle listed twice");
        }
    }
    const auto& failing = settings.failing_functions;
    for (std::size_t i = 0; i < failing.size(); ++i) {
        fuzz::require(std::find(failable_functions.begin(), failable_functions.end(), failing[i])
                          != failable_functions.end(),
                      "a failing function that cannot fail");
        fuzz::require(std::find(failing.begin(), failing.begin() + static_cast<std::ptrdiff_t>(i), failing[i])
                          == failing.begin() + static_cast<std::ptrdiff_t>(i),
                      "a failing function listed twice");
    }
}

// The settings as a file in the documented format.
std::string settings_file(const platform::EmsEmulation& settings)
{
    char line[64];
    std::string text = "device " + name_text(settings.device) + "\n";
    std::snprintf(line, sizeof line, "version %X\nframe %X\npages %u %u\n", unsigned{settings.version},
                  unsigned{settings.frame}, unsigned{settings.total_pages}, unsigned{settings.free_pages});
    text += line;
    for (const auto& handle : settings.handles) {
        const auto name = name_text(handle.name);
        std::snprintf(line, sizeof line, "handle %u %s %u\n", unsigned{handle.number},
                      name.empty() ? "-" : name.c_str(), unsigned{handle.pages});
        text += line;
    }
    for (const auto function : settings.failing_functions) {
        std::snprintf(line, sizeof line, "fail %X\n", unsigned{function});
        text += line;
    }
    return text;
}

bool same_settings(const platform::EmsEmulation& a, const platform::EmsEmulation& b)
{
    const bool same_handles = std::equal(a.handles.begin(), a.handles.end(), b.handles.begin(), b.handles.end(),
                                         [](const platform::EmulatedHandle& x, const platform::EmulatedHandle& y) {
                                             return x.number == y.number && x.name == y.name && x.pages == y.pages;
                                         });
    return a.device == b.device && a.version == b.version && a.frame == b.frame && a.total_pages == b.total_pages
           && a.free_pages == b.free_pages && same_handles && a.failing_functions == b.failing_functions;
}

bool fails(const platform::EmsEmulation& settings, std::uint8_t function)
{
    const auto& failing = settings.failing_functions;
    return std::find(failing.begin(), failing.end(), function) != failing.end();
}

void check_report(const platform::EmsEmulation& settings, std::string_view report)
{
    fuzz::require(test_support::is_crlf_text(report), "report is not CR LF lines", report);
    const auto lines = test_support::split_crlf_lines(report);
    fuzz::require(lines.size() >= 4 && lines[0].empty() && lines[1] == " VELORIN" && lines[2].empty(),
                  "report does not start with the banner", report);
    if (settings.device != platform::ems_device_name) {
        fuzz::require(lines.size() == 4 && lines[3] == " Leider kein EMS gefunden!",
                      "another device name did not give the no-manager line", report);
        return;
    }
    fuzz::require(lines.size() >= 9 && lines.back().empty(), "report does not end with an empty line", report);
    const long in_use = fails(settings, 0x4B) ? -2 : static_cast<long>(settings.handles.size());
    fuzz::require(lines[7] == "  Benutzte EMS-Handles  : " + std::to_string(in_use), "wrong handle line", lines[7]);
    const bool table = in_use > 0;
    const std::size_t rows = table && !fails(settings, 0x54) ? settings.handles.size() : 0;
    fuzz::require(lines.size() == 9 + (table ? 2 + rows : 0), "wrong number of handle rows", report);
    for (std::size_t i = 0; i < rows; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "    %6u    ", unsigned{settings.handles[i].number});
        fuzz::require(lines[10 + i].substr(0, 14) == number, "handle rows not in file order", lines[10 + i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::as_text(data, size);
    const auto parsed = platform::parse_ems_emulation(text);

    platform::FakeFileService files;
    files.offered[std::string(emulation_path)] = {std::string(text)};
    platform::NoExpandedMemory host;
    platform::StringSink out;
    const int code = emsreport::run(emulation_path, {files, host}, out);

    if (!parsed) {
        const auto& problem = parsed.error();
        fuzz::require(problem.line >= 1 && problem.line <= line_count(text), "problem names no line of the file", text);
        fuzz::require(is_printable_line(problem.what), "problem is not one printable line", problem.what);
        // One word, each byte at most 4 characters escaped, beside the problem's own words.
        fuzz::require(problem.what.size() <= 4 * platform::ems_max_quoted_length + 128,
                      "problem quotes more than a few dozen bytes of the file", problem.what);
        fuzz::require(platform::parse_ems_emulation(first_lines(text, problem.line - 1)).ok(),
                      "a problem before the line named", text);
        const auto cut = platform::parse_ems_emulation(first_lines(text, problem.line));
        fuzz::require(!cut && cut.error().line == problem.line && cut.error().what == problem.what,
                      "the problem depends on later lines", text);

        fuzz::require(code == emsreport::exit_bad_emulation_file, "a bad file did not give exit code 2", out.text);
        const auto lines = test_support::split_crlf_lines(out.text);
        fuzz::require(test_support::is_crlf_text(out.text) && lines.size() == 1,
                      "a bad file did not give exactly one line", out.text);
        const std::string ending = ", line " + std::to_string(problem.line) + ": " + problem.what;
        fuzz::require(lines[0].starts_with("velorin: EMS_EMULATION file \"") && lines[0].ends_with(ending),
                      "the message does not name the file, the line and the problem", out.text);
        return 0;
    }

    const auto& settings = *parsed;
    check_limits(settings);
    const auto again = platform::parse_ems_emulation(settings_file(settings));
    fuzz::require(again.ok(), "the settings written back do not parse", settings_file(settings));
    fuzz::require(same_settings(settings, *again), "the settings written back parse differently",
                  settings_file(settings));

    fuzz::require(code == 0, "a good file did not give exit code 0", out.text);
    platform::EmulatedExpandedMemory emulated(settings);
    platform::EmsHandleTable handle_table{};
    platform::StringSink expected;
    emsreport::write_report(emulated, handle_table, expected);
    fuzz::require(out.text == expected.text, "run's report differs from the emulated manager's report", out.text);
    check_report(settings, out.text);
    return 0;
}
