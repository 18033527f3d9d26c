#include "stationhost/relay.h"

#include "stationhost/commands.h"

#include "platform/dos_rules.h"
#include "platform/text_out.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>
#include <vector>

namespace stationhost {
namespace {

// Output is handed to the link in blocks of about this size, each of whole lines.
constexpr std::size_t send_block = 16384;

std::string_view terminator(LineEnd line_end)
{
    switch (line_end) {
    case LineEnd::cr:
        return "\r";
    case LineEnd::lf:
        return "\n";
    case LineEnd::crlf:
        break;
    }
    return "\r\n";
}

// Cuts the first line off `text`: its content, and whether it had an end. A line ends at CR
// LF, at LF or at a CR alone (packet radio's own line end), as the remote's lines do.
std::string_view next_line(std::string_view& text, bool& ended)
{
    const auto end = text.find_first_of("\r\n");
    ended = end != std::string_view::npos;
    const std::string_view line = text.substr(0, end);
    const bool crlf = ended && text.compare(end, 2, "\r\n") == 0;
    text.remove_prefix(!ended ? text.size() : end + (crlf ? 2 : 1));
    return line;
}

void append_line(std::string& out, std::string_view line, bool ended, LineEnd line_end)
{
    out += line;
    if (ended) {
        out += terminator(line_end);
    }
}

// The name torven gave the part file that a read command names: its read commands carry the
// requested name cut and upper-cased ("A&B.P01", "FILE~1.7PL"), the files the cleaned one
// ("ab.p01", "file1.7pl"). Empty when nothing of the name is left. Only a cleaned name that is
// a plain 8.3 name itself is looked up.
std::string part_file_name(std::string_view name)
{
    const auto dot = name.rfind('.');
    std::string base(name.substr(0, dot));
    std::string suffix(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
    platform::dos::clean_name(base);
    platform::dos::clean_name(suffix);
    base.resize(std::min(base.size(), platform::dos::base_length_max));
    if (base.empty()) {
        return {};
    }
    return suffix.empty() ? base : base + "." + suffix;
}

struct FoundPart {
    std::string file; ///< the name it was found by, upper case: one part however it is named
    std::string text;
};

std::optional<FoundPart> read_part(platform::SessionSpace& space, const std::string& directory, std::string_view name)
{
    if (!platform::dos::is_valid_83_name(name)) {
        return std::nullopt;
    }
    if (auto text = space.read_file(directory, name)) {
        return FoundPart{platform::dos::upper_ascii(name), std::move(*text)};
    }
    const std::string cleaned = part_file_name(name);
    if (platform::dos::is_valid_83_name(cleaned)
        && platform::dos::upper_ascii(cleaned) != platform::dos::upper_ascii(name)) {
        if (auto text = space.read_file(directory, cleaned)) {
            return FoundPart{platform::dos::upper_ascii(cleaned), std::move(*text)};
        }
    }
    return std::nullopt;
}

} // namespace

std::string convert_line_ends(std::string_view text, LineEnd line_end)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        bool ended = false;
        const auto line = next_line(text, ended);
        append_line(out, line, ended, line_end);
    }
    return out;
}

void send_bytes(Transfer& transfer, std::string_view bytes, bool cuttable, TransferResult& result)
{
    using Clock = std::chrono::steady_clock;
    // The link must take a byte within the stall limit, however much the remote types meanwhile:
    // the limit runs on from one call to the next until a byte goes out.
    const auto stall = std::chrono::milliseconds(transfer.stall_ms);
    auto stall_deadline = Clock::now() + stall;
    std::size_t written = 0;
    for (;;) {
        // A //CUT among the waiting lines counts however it came: typed ahead with the
        // command, alone during the transfer, or behind other lines.
        if (cuttable && result.end == TransferEnd::done && take_cut_line(transfer.reader)) {
            // The line under way is finished, so the remote's last line is whole.
            const char last = terminator(transfer.line_end).back();
            std::size_t end = written;
            if (written > 0 && bytes[written - 1] != last) {
                const auto found = bytes.find(last, written);
                end = found == std::string_view::npos ? bytes.size() : found + 1;
            }
            result.bytes += written;
            send_bytes(transfer, bytes.substr(written, end - written), false, result);
            if (result.end == TransferEnd::done) {
                result.end = TransferEnd::cut;
            }
            return;
        }
        result.dropped_lines += drop_lines_beyond_limit(transfer.reader);
        if (written >= bytes.size() || result.end != TransferEnd::done) {
            break;
        }
        std::string arrived;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(stall_deadline - Clock::now());
        const std::size_t before = written;
        const auto status = left.count() <= 0
            ? platform::LinkStatus::timeout
            : transfer.link.send(bytes.substr(written), written, arrived, static_cast<int>(left.count()));
        if (written > before) {
            stall_deadline = Clock::now() + stall;
        }
        feed(transfer.reader, arrived);
        switch (status) {
        case platform::LinkStatus::done:
        case platform::LinkStatus::input:
            break;
        case platform::LinkStatus::timeout:
            result.end = TransferEnd::stalled;
            break;
        case platform::LinkStatus::closed:
            result.end = TransferEnd::gone;
            break;
        case platform::LinkStatus::stopped:
            result.end = TransferEnd::stopped;
            break;
        }
    }
    result.bytes += written;
}

std::optional<std::string_view> read_command_name(std::string_view line)
{
    if (line.size() < read_command_prefix.size()
        || platform::dos::upper_ascii(line.substr(0, read_command_prefix.size()))
            != platform::dos::upper_ascii(read_command_prefix)) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(read_command_prefix.size());
    if (!rest.starts_with(' ')) {
        return std::string_view();
    }
    const auto first = rest.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::string_view();
    }
    return rest.substr(first, rest.find_last_not_of(' ') - first + 1);
}

TransferResult relay_output(Transfer& transfer, platform::SessionSpace& space, const std::string& directory,
                            std::string_view output, bool chain)
{
    TransferResult result;
    std::deque<std::string> part_texts; // a deque: the views below stay valid as it grows
    std::vector<std::string_view> sources{output};
    std::set<std::string> sent_parts;   // a chain that names a part twice ends there
    std::string out;
    const auto flush = [&] {
        send_bytes(transfer, out, true, result);
        out.clear();
        return result.end == TransferEnd::done;
    };
    // A source that ends without a line end (a part cut short, a hint) leaves its last line
    // open; whatever comes next starts a line of its own, so no two pieces can join into a
    // read command on the remote's screen.
    const auto close_open_line = [&] {
        if (result.line_open) {
            out += terminator(transfer.line_end);
            result.line_open = false;
        }
    };
    const auto say = [&](const char* format, const std::string& name) {
        close_open_line();
        platform::StringSink text;
        platform::print_text(text, format, name.c_str());
        out += convert_line_ends(text.text, transfer.line_end);
        sources.resize(1);
    };
    while (!sources.empty()) {
        if (sources.back().empty()) {
            sources.pop_back();
            continue;
        }
        bool ended = false;
        const auto line = next_line(sources.back(), ended);
        const auto name = read_command_name(line);
        if (!name) {
            close_open_line();
            append_line(out, line, ended, transfer.line_end);
            result.line_open = !ended;
            if (out.size() >= send_block && !flush()) {
                return result;
            }
            continue;
        }
        if (!chain && sources.size() > 1) {
            continue;
        }
        auto part = read_part(space, directory, *name);
        if (!part) {
            say("*** %s: no such part file\n", platform::dos::printable(platform::dos::upper_ascii(*name)));
        } else if (!sent_parts.insert(part->file).second) {
            say("*** %s: sent already\n", platform::dos::upper_ascii(*name));
        } else {
            ++result.parts;
            part_texts.push_back(std::move(part->text));
            sources.push_back(part_texts.back());
        }
    }
    flush();
    return result;
}

} // namespace stationhost
