// Fuzz target for what a station sends to partfetch: its answers, run through `partfetch::run`
// over an in-memory link, capture and output directory, fetching TEST.BIN.
//
// Input encoding: byte 0 holds the settings, the rest is cut at each NUL into answers: the first
// is the greeting of the first connection, each further one the station's answer to the next
// line partfetch sends (on whichever connection). Bits 0 to 3 of the settings set how many bytes
// one receive gives (times 61, 0: all of the answer at once); bit 4: once the answers run out the
// station closes the link (else it falls silent); bit 5: a closed link can be made again; bit 6:
// --request; bit 7: --tries 1 (else 3).
//
// Invariants: the exit code is 0, 1 or 2; every line on standard error is one "partfetch: ..."
// line. The report is CR LF lines, a line starting with "//" a //Read command. The lines sent to
// the station are only the request, //Read of a part of TEST, //CUT and //Quit: nothing the
// station sent is sent back. The capture holds every byte the station sent, in order, unless it
// was removed when the file was whole. Only rx/test.bin is written, each of its 62-byte blocks
// carried by a data line of the answers whose checks hold (checked apart from the format library).
#include "fuzz/fuzz_support.h"
#include "fuzz/independent_lines.h"
#include "partfetch/partfetch.h"
#include "platform/fake/fake_append_files.h"
#include "platform/fake/fake_byte_sources.h"
#include "platform/fake/fake_connection.h"
#include "platform/fake/fake_whole_files.h"
#include "sevenplus_format/part_names.h"
#include "tests/support/crlf_lines.h"

#include <algorithm>
#include <array>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::string_view capture_path = "rx/test.bin.cap";

struct FakeClock final : partfetch::Clock {
    partfetch::Milliseconds now() override { return time; }
    partfetch::Milliseconds time{0};
};

struct Station {
    std::vector<std::string> answers;
    std::size_t next_answer = 0;
    std::size_t chunk = 0;
    bool closes = false;
    std::string everything_sent; ///< by the station, over every connection
    std::vector<std::string> lines_received;
    FakeClock clock;
};

struct StationLink final : platform::Connection {
    explicit StationLink(Station& station) : station(station) {}
    void queue()
    {
        if (station.next_answer < station.answers.size()) {
            pending += station.answers[station.next_answer++];
        }
    }
    platform::Result<platform::Arrival> receive(std::string& into, int timeout_ms) override
    {
        if (pending.empty()) {
            if (station.closes && station.next_answer >= station.answers.size()) {
                return platform::Arrival::ended;
            }
            station.clock.time += partfetch::Milliseconds{timeout_ms};
            return platform::Arrival::quiet;
        }
        const std::size_t count = station.chunk == 0 ? pending.size() : std::min(station.chunk, pending.size());
        into.append(pending, 0, count);
        station.everything_sent.append(pending, 0, count);
        pending.erase(0, count);
        station.clock.time += partfetch::Milliseconds{1};
        return platform::Arrival::bytes;
    }
    platform::Status send(std::string_view bytes) override
    {
        typed += bytes;
        for (std::size_t end; (end = typed.find('\r')) != std::string::npos;) {
            station.lines_received.push_back(typed.substr(0, end));
            typed.erase(0, end + 1);
            queue();
        }
        return {};
    }
    Station& station;
    std::string pending;
    std::string typed;
};

struct NoTcp final : partfetch::TcpLinks {
    platform::Result<std::unique_ptr<platform::TcpConnection>> connect(const platform::HostPort&, int) override
    {
        return platform::Error{platform::ErrorKind::system, "Connection refused"};
    }
};

bool sendable(const std::string& line, bool request)
{
    if (line == (request ? "TEST.BIN" : "//RUN TORVEN TEST.BIN") || line == "//CUT" || line == "//Quit") {
        return true;
    }
    if (!line.starts_with("//Read ")) {
        return false;
    }
    const auto part = sevenplus::format::parse_part_name(line.substr(7));
    return part && part->short_name == "TEST";
}

std::vector<std::string> lines_of(std::string_view text)
{
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    for (auto& line : lines) {
        line.erase(line.find_last_not_of(" \t") + 1);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::as_text(data, size);
    const unsigned settings = input.empty() ? 0 : static_cast<unsigned char>(input.front());
    Station station;
    station.answers = fuzz::split_at_nul(input.substr(input.empty() ? 0 : 1));
    station.chunk = (settings & 15) * 61;
    station.closes = (settings & 16) != 0;
    const bool again = (settings & 32) != 0;
    const bool request = (settings & 64) != 0;

    NoTcp tcp;
    platform::FakeProgramLinks programs;
    int connections = 0;
    programs.make = [&]() -> std::unique_ptr<platform::Connection> {
        if (connections++ > 0 && !again) {
            return nullptr;
        }
        auto link = std::make_unique<StationLink>(station);
        if (connections == 1) {
            link->queue();
        }
        return link;
    };
    platform::FakeWholeFiles outputs;
    platform::FakeByteSources inputs;
    platform::FakeAppendFiles captures{inputs};
    std::vector<std::string> args{"--command", "station", "-d", "rx", "--quiet", "--timeout", "3", "--settle", "1"};
    if (request) {
        args.push_back("--request");
    }
    if ((settings & 128) != 0) {
        args.insert(args.end(), {"--tries", "1"});
    }
    args.push_back("test.bin");
    const std::vector<std::string_view> views(args.begin(), args.end());
    platform::StringSink out;
    platform::StringSink errors;
    const int code =
        partfetch::run(views, {tcp, programs, outputs, inputs, captures, station.clock, false}, out, errors);

    fuzz::require(code == 0 || code == 1 || code == 2, "exit code is none of 0, 1, 2", errors.text);
    for (std::string_view rest = errors.text; !rest.empty();) {
        const auto end = rest.find('\n');
        fuzz::require(end != std::string_view::npos && rest.starts_with("partfetch: "),
                      "standard error holds more than partfetch's own lines", errors.text);
        rest.remove_prefix(end + 1);
    }
    fuzz::require(test_support::is_crlf_text(out.text), "the report is not CR LF lines", out.text);
    for (const auto line : test_support::split_crlf_lines(out.text)) {
        fuzz::require(!line.starts_with("//") || line.starts_with("//Read "),
                      "a line starting with // that is no //Read command", line);
    }
    for (const auto& line : station.lines_received) {
        fuzz::require(sendable(line, request), "a line sent that partfetch does not send of its own", line);
    }
    const auto capture = inputs.files.find(std::string(capture_path));
    if (capture != inputs.files.end()) {
        fuzz::require(capture->second.bytes == station.everything_sent, "the capture is not what the station sent",
                      capture->second.bytes);
    } else {
        fuzz::require(code == 0, "the capture was removed, but not every file is whole", out.text);
    }
    std::set<std::array<unsigned char, 62>> carried;
    for (const auto& line : lines_of(station.everything_sent)) {
        if (const auto decoded = fuzz::independent_data_line(line)) {
            carried.insert(decoded->bytes);
        }
    }
    for (const auto& path : outputs.written) {
        fuzz::require(path == "rx/test.bin", "a file written that was not asked for", path);
        const std::string& bytes = outputs.files.at(path).bytes;
        for (std::size_t offset = 0; offset < bytes.size(); offset += 62) {
            const std::size_t count = std::min<std::size_t>(62, bytes.size() - offset);
            std::array<unsigned char, 62> written{};
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, written.begin());
            // The last block up to the length: what stands behind it is not the file's.
            const bool found = std::any_of(carried.begin(), carried.end(), [&](const auto& block) {
                return std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count), written.begin());
            });
            fuzz::require(found, "a block of the file that no good data line carried", path);
        }
    }
    return 0;
}
