#include "stationhost/relay.h"

#include "stationhost/commands.h"

#include "sevenplus_format/part_names.h"

#include "platform/dos_rules.h"
#include "platform/text_out.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

namespace stationhost {
namespace {

namespace format = sevenplus::format;

// Output is handed to the link in blocks of about this size, each of whole lines but where a
// line is longer.
constexpr std::size_t send_block = 16384;
// After //CUT the line under way is finished when this much or less of it is left; else it is
// ended where it was cut.
constexpr std::size_t cut_line_rest_max = 256;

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

// Where the first line of `text` ends: its first CR or LF; npos when it has none. Looked for
// in every byte that goes out, so with the C library's own search.
std::size_t line_end_in(std::string_view text)
{
    const void* lf = std::memchr(text.data(), '\n', text.size());
    const std::size_t before_lf =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    const void* cr = std::memchr(text.data(), '\r', before_lf);
    if (cr != nullptr) {
        return static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    }
    return lf != nullptr ? before_lf : std::string_view::npos;
}

// Cuts the first line off `text`: its content, and whether it had an end. A line ends at CR
// LF, at LF or at a CR alone (packet radio's own line end), as the remote's lines do.
std::string_view next_line(std::string_view& text, bool& ended)
{
    const auto end = line_end_in(text);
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

struct FoundPart {
    std::string file; ///< the name it was found by, upper case: one part however it is named
    std::string text;
};

// The part by the name as it stands, else in the file torven wrote for it.
std::optional<FoundPart> read_part(platform::SessionSpace& space, const PartName& part)
{
    if (auto text = space.read_file(part.name)) {
        return FoundPart{platform::dos::upper_ascii(part.name), std::move(*text)};
    }
    if (part.file) {
        if (auto text = space.read_file(*part.file)) {
            return FoundPart{platform::dos::upper_ascii(*part.file), std::move(*text)};
        }
    }
    return std::nullopt;
}

void note_sent(Transfer& transfer, std::string_view sent)
{
    if (!sent.empty()) {
        transfer.mid_line = sent.back() != terminator(transfer.line_end).back();
    }
}

// Sends what waits.
void flush(Relay& relay)
{
    if (relay.result.end == TransferEnd::done && !relay.out.empty()) {
        send_bytes(relay.transfer, relay.out, true, relay.result);
    }
    relay.out.clear();
}

// Queues text for the link, sending whenever a block is full; nothing once the transfer ended.
void queue(Relay& relay, std::string_view text)
{
    if (relay.result.end != TransferEnd::done) {
        return;
    }
    relay.out += text;
    if (relay.out.size() >= send_block) {
        flush(relay);
    }
}

// Whether what went out and what waits leaves a line open.
bool mid_line(const Relay& relay)
{
    return relay.out.empty() ? relay.transfer.mid_line : relay.out.back() != terminator(relay.transfer.line_end).back();
}

// One line, or the first piece of one, from another source than what went before (a part
// after the program's output, or the other way round): a line left open before it is ended
// first, so no two pieces can join into a read command on the remote's screen.
void queue_line(Relay& relay, std::string_view line, bool ended)
{
    if (mid_line(relay)) {
        queue(relay, terminator(relay.transfer.line_end));
    }
    queue(relay, line);
    if (ended) {
        queue(relay, terminator(relay.transfer.line_end));
    }
}

// A line of the host's own, in place of a part that cannot be sent.
void say(Relay& relay, const char* format, std::string_view name)
{
    platform::StringSink text;
    platform::print_text(text, format, platform::dos::printable(platform::dos::upper_ascii(name)).c_str());
    queue_line(relay, convert_line_ends(text.text, relay.transfer.line_end), false);
}

// The part a read command names (`first`, or none when `name` names no part), then each part its
// own read command names, in order. A part that cannot be sent ends the chain with one line; the
// program's output goes on after it.
void send_chain(Relay& relay, std::string_view first_name, const std::optional<PartName>& first)
{
    std::deque<std::string> texts; // the parts under way; a deque, so the views stay valid
    std::vector<std::string_view> rests;
    const auto open_part = [&](std::string_view name, const std::optional<PartName>& named) {
        auto part = named ? read_part(relay.space, *named) : std::nullopt;
        const char* refusal = !part                                         ? "*** %s: no such part file\n"
                              : !relay.sent_parts.insert(part->file).second ? "*** %s: sent already\n"
                                                                            : nullptr;
        if (refusal != nullptr) {
            say(relay, refusal, name);
            texts.clear();
            rests.clear();
            return;
        }
        ++relay.result.parts;
        texts.push_back(std::move(part->text));
        rests.push_back(texts.back());
    };
    open_part(first_name, first);
    while (!rests.empty() && relay.result.end == TransferEnd::done) {
        if (rests.back().empty()) {
            rests.pop_back();
            texts.pop_back();
            continue;
        }
        bool ended = false;
        const auto line = next_line(rests.back(), ended);
        const auto named = read_command_name(line);
        if (!named) {
            queue_line(relay, line, ended);
            continue;
        }
        if (!relay.chain) {
            continue;
        }
        const std::string name(*named);
        // A part's read command is its last line: that part is let go before the next is read.
        if (rests.back().empty()) {
            rests.pop_back();
            texts.pop_back();
        }
        open_part(name, part_name_of(name));
    }
}

// A program's text as the remote sees it: without the host's directories. Most lines name
// none and are let go at once.
std::string_view shown(Relay& relay, std::string_view text, bool final)
{
    if (!mentions_host_path(text, relay.hidden)) {
        return text;
    }
    relay.shown = hide_host_paths(text, relay.hidden, relay.before, final);
    if (relay.shown != text && relay.hid) {
        relay.hid(text);
    }
    return relay.shown;
}

// The line under way grew past what is held: a read command that long is refused (what is
// held names it), any other line goes out as far as it came, but for its last bytes, which
// may begin a directory that the next bytes go on.
void line_overflows(Relay& relay)
{
    if (!relay.line_long && read_command_name(relay.line)) {
        relay.line_refused = true;
        relay.line.resize(line_length_max);
        relay.line_long = true;
        return;
    }
    const std::string text(shown(relay, relay.line, false));
    const std::size_t kept = std::min({relay.hidden.longest, output_line_hold / 2, text.size()});
    const std::string_view going(text.data(), text.size() - kept);
    if (!relay.line_long) {
        queue_line(relay, going, false);
    } else {
        queue(relay, going);
    }
    if (!going.empty()) {
        relay.before = going.back();
    }
    relay.line = text.substr(text.size() - kept);
    relay.line_long = true;
}

// The end of the program's line under way, `ended` when it had its line end.
void finish_line(Relay& relay, bool ended)
{
    if (relay.line_refused) {
        say(relay, "*** %s: no such part file\n", read_command_name(relay.line).value_or(""));
    } else if (relay.line_long) {
        queue(relay, shown(relay, relay.line, true));
        if (ended) {
            queue(relay, terminator(relay.transfer.line_end));
        }
    } else if (const auto name = read_command_name(relay.line)) {
        send_chain(relay, *name, part_name_of(*name));
    } else {
        queue_line(relay, shown(relay, relay.line, true), ended);
    }
    relay.line.clear();
    relay.line_long = false;
    relay.line_refused = false;
    relay.before = '\0';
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
    // The link must take a byte within the stall limit, however much the remote types meanwhile:
    // the limit runs on from one call of the link to the next until a byte goes out.
    auto last_taken = std::chrono::steady_clock::now();
    std::size_t written = 0;
    for (;;) {
        // A //CUT among the waiting lines counts however it came: typed ahead with the
        // command, alone during the transfer, or behind other lines.
        if (cuttable && result.end == TransferEnd::done && take_cut_line(transfer.reader)) {
            result.bytes += written;
            note_sent(transfer, bytes.substr(0, written));
            // The line under way is finished (or, when long, ended here), so the remote's last
            // line is whole.
            if (transfer.mid_line) {
                const std::string_view rest = bytes.substr(written);
                const auto found = rest.find(terminator(transfer.line_end).back());
                send_bytes(transfer,
                           found < cut_line_rest_max ? rest.substr(0, found + 1) : terminator(transfer.line_end), false,
                           result);
            }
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
        const auto status = transfer.link.send(bytes.substr(written), written, arrived, last_taken, transfer.stall_ms);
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
    note_sent(transfer, bytes.substr(0, written));
}

std::optional<std::string_view> read_command_name(std::string_view line)
{
    // Looked at for every line that goes out: most begin otherwise, and are let go at once.
    const std::string_view prefix = format::read_command_prefix;
    if (line.size() < prefix.size() || line[0] != '/'
        || platform::dos::upper_ascii(line.substr(0, prefix.size())) != platform::dos::upper_ascii(prefix)) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(prefix.size());
    if (!rest.starts_with(' ')) {
        return std::string_view();
    }
    return platform::dos::trimmed(rest);
}

void relay_bytes(Relay& relay, std::string_view bytes)
{
    while (!bytes.empty() && relay.result.end == TransferEnd::done) {
        if (relay.after_cr && bytes.front() == '\n') {
            bytes.remove_prefix(1);
        }
        relay.after_cr = false;
        const auto end = line_end_in(bytes);
        std::string_view piece = bytes.substr(0, end);
        while (!relay.line_refused && relay.line.size() + piece.size() > output_line_hold) {
            const std::size_t room = output_line_hold - relay.line.size();
            relay.line.append(piece.substr(0, room));
            piece.remove_prefix(room);
            line_overflows(relay);
        }
        if (!relay.line_refused) {
            relay.line.append(piece);
        }
        if (end == std::string_view::npos) {
            return;
        }
        relay.after_cr = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
        finish_line(relay, true);
    }
    // What came goes out now: a program that prints a line and then works on is seen to.
    flush(relay);
}

void end_relay(Relay& relay)
{
    if (!relay.line.empty() || relay.line_long) {
        finish_line(relay, false);
    }
    flush(relay);
}

bool holds_part(platform::SessionSpace& space, const PartName& part)
{
    return read_part(space, part).has_value();
}

TransferResult relay_output(Transfer& transfer, platform::SessionSpace& space, std::string_view output, bool chain)
{
    Relay relay(transfer, space, chain);
    relay_bytes(relay, output);
    end_relay(relay);
    return relay.result;
}

TransferResult send_part(Transfer& transfer, platform::SessionSpace& space, const PartName& part)
{
    Relay relay(transfer, space, false);
    send_chain(relay, part.name, part);
    flush(relay);
    return relay.result;
}

} // namespace stationhost
