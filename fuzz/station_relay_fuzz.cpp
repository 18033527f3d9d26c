// Fuzz target for what station-host relays: a program's output and the part files its read
// commands name, run through `stationhost::relay_output` over a scripted link and an
// in-memory session directory, and once more as a program's output comes: in pieces.
//
// Input encoding: byte 0 chooses the line end (0 CR LF, 1 CR, 2 LF, by its value modulo 3)
// and whether read commands in parts are followed (bit 7 clear) or dropped. The rest up to
// the first NUL is the program's output; each further piece, cut at NUL, is a file of the
// session directory: its name up to the first LF, its bytes after it. A directory beside it
// holds a file of every such name too, and must never be read.
//
// Invariants: it ends; no line the remote receives (lines cut at CR and at LF) begins with
// "//E //Read" in any case; every file read is a plain 8.3 name of the session directory;
// no part is sent twice in one relay, so at most as many parts go out as there are files;
// the bytes counted are the bytes sent; with CR or LF as line end, the other never appears
// where the program and the files did not hold it; the output handed over in pieces of 1 to
// 64 bytes (by the input's length) sends the same as the output whole.
#include "fuzz/fuzz_support.h"
#include "platform/dos_rules.h"
#include "platform/fake/fake_link.h"
#include "platform/fake/fake_session_space.h"
#include "sevenplus_format/part_names.h"
#include "stationhost/relay.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* session_dir = "/out/session-1";
constexpr const char* beside_dir = "/out/session-2";

bool begins_read_command(std::string_view line)
{
    const auto prefix = platform::dos::upper_ascii(sevenplus::format::read_command_prefix);
    return line.size() >= prefix.size() && platform::dos::upper_ascii(line.substr(0, prefix.size())) == prefix;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const auto line_end = static_cast<stationhost::LineEnd>(data[0] % 3);
    const bool chain = (data[0] & 0x80) == 0;
    const auto pieces = fuzz::split_at_nul(fuzz::as_text(data + 1, size - 1));
    platform::FakeSessionSpace space;
    space.current = session_dir;
    auto& files = space.directories[session_dir];
    auto& beside = space.directories[beside_dir];
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const auto newline = pieces[i].find('\n');
        const std::string name = pieces[i].substr(0, newline);
        files[name] = newline == std::string::npos ? "" : pieces[i].substr(newline + 1);
        beside[name] = "//E //Read " + name + "\r\n";
    }
    platform::FakeLink link;
    stationhost::LineReader reader;
    stationhost::Transfer transfer{link, reader, line_end, 1000};
    const auto result = stationhost::relay_output(transfer, space, pieces.front(), chain);

    platform::FakeLink piecewise_link;
    stationhost::LineReader piecewise_reader;
    stationhost::Transfer piecewise_transfer{piecewise_link, piecewise_reader, line_end, 1000};
    stationhost::Relay piecewise(piecewise_transfer, space, chain);
    const std::size_t piece = 1 + size % 64;
    for (std::size_t at = 0; at < pieces.front().size(); at += piece) {
        stationhost::relay_bytes(piecewise, std::string_view(pieces.front()).substr(at, piece));
    }
    stationhost::end_relay(piecewise);
    fuzz::require(piecewise_link.sent == link.sent, "the output in pieces sent otherwise than whole");

    fuzz::require(result.end == stationhost::TransferEnd::done, "the relay did not end done");
    fuzz::require(result.bytes == link.sent.size(), "the bytes counted are not the bytes sent");
    fuzz::require(static_cast<std::size_t>(result.parts) <= files.size(), "a part was sent twice");
    std::string_view sent = link.sent;
    while (!sent.empty()) {
        const auto end = sent.find_first_of("\r\n");
        fuzz::require(!begins_read_command(sent.substr(0, end)), "a read command was passed on", sent.substr(0, end));
        sent.remove_prefix(end == std::string_view::npos ? sent.size() : end + 1);
    }
    for (const auto& [directory, name] : space.reads) {
        fuzz::require(directory == session_dir, "a file outside the session directory was read", directory);
        fuzz::require(platform::dos::is_valid_83_name(name), "a name that is no plain 8.3 name was read", name);
    }
    std::string given = pieces.front();
    for (const auto& [name, bytes] : files) {
        given += bytes;
    }
    const char other = line_end == stationhost::LineEnd::cr ? '\n' : '\r';
    if (line_end != stationhost::LineEnd::crlf && given.find(other) == std::string::npos) {
        fuzz::require(link.sent.find(other) == std::string::npos, "a line end went out unconverted");
    }
    return 0;
}
