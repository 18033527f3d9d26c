#pragma once
// A station for partfetch's tests, in memory: it serves torven's parts as station-host does
// (//RUN TORVEN sends the chain, //Read one part, //Quit ends the session), and can damage
// chosen lines, drop the link after so many bytes, or send what a hostile station would.

#include "partfetch/clock.h"
#include "partfetch/partfetch.h"

#include "platform/connection.h"
#include "platform/fake/fake_append_files.h"
#include "platform/fake/fake_byte_sources.h"
#include "platform/fake/fake_connection.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_whole_files.h"
#include "sevenplus/part_files.h"
#include "sevenplus_format/part_names.h"
#include "tests/support/crlf_lines.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace partfetch::test {

namespace format = sevenplus::format;

inline constexpr std::uint32_t may_day = 0x58A1645C; // 2024-05-01 12:34:56

struct FakeClock final : Clock {
    Milliseconds now() override { return time; }
    Milliseconds time{1'000'000};
};

// torven's part files of `bytes` offered as `name`, in order, as station-host sends them: the
// read commands that chain them are acted on, not passed on.
inline std::vector<std::string> served_parts(const std::string& name, const std::string& bytes)
{
    platform::FakeFileService files;
    files.offered["/offer/" + name] = {bytes, may_day};
    platform::StringSink out;
    EXPECT_EQ(
        0, sevenplus::encode_file({name, "/offer/" + name, "/out", "/offer/" + name, "/offer"}, 8556, files, out, out));
    std::vector<std::string> parts;
    for (const auto& [path, text] : files.placed) {
        std::string served;
        for (const auto line : test_support::split_crlf_lines(text)) {
            if (!line.starts_with("//E //Read")) {
                served += std::string(line) + "\r\n";
            }
        }
        parts.push_back(served);
    }
    return parts;
}

// The station. It outlives each connection, so that what it did on one is known to the next.
struct Station {
    std::vector<std::string> parts;
    std::string greeting = "NOCALL station host\r\n";
    /// Further files of one part each, by their upper-case names, sent as they are.
    std::map<std::string, std::string> one_part_files;
    /// Lines (part, 0-based line of the part file) sent damaged the first time each part goes out.
    std::set<std::pair<std::size_t, std::size_t>> damage_once;
    /// Lines sent damaged every time.
    std::set<std::pair<std::size_t, std::size_t>> damage_always;
    /// The first connection ends after this many bytes of the answer; 0: never.
    std::size_t drop_after = 0;
    /// Sent in place of every answer, when set.
    std::optional<std::string> answer_instead;
    /// //Quit gets its goodbye, but the connection stays.
    bool ignore_quit = false;
    /// The first line is the name of the file to send, and the connection ends after it.
    bool request_mode = false;
    std::size_t chunk = 700;

    std::vector<std::string> lines_received; ///< every line, of every connection
    std::set<std::size_t> sent_once;
    int connections = 0;
    FakeClock* clock = nullptr;

    std::string part_text(std::size_t index)
    {
        std::string text;
        std::size_t number = 0;
        for (const auto line : test_support::split_crlf_lines(parts[index])) {
            std::string copy(line);
            const std::pair key{index, number++};
            if (damage_always.contains(key) || (damage_once.contains(key) && !sent_once.contains(index))) {
                copy[10] = copy[10] == 'A' ? 'B' : 'A';
            }
            text += copy + "\r\n";
        }
        sent_once.insert(index);
        return text;
    }
    std::string answer(const std::string& line)
    {
        if (answer_instead) {
            return *answer_instead;
        }
        for (const auto& [name, part] : one_part_files) {
            if (line == "//RUN TORVEN " + name || line == "//Read " + name.substr(0, name.find('.')) + ".7PL") {
                return part;
            }
        }
        if (line.starts_with("//RUN TORVEN ") || request_mode) {
            std::string text = "3 Part(s) prepared\r\n";
            for (std::size_t i = 0; i < parts.size(); ++i) {
                text += part_text(i);
            }
            return text;
        }
        if (line.starts_with("//Read ")) {
            const auto part = format::parse_part_name(line.substr(7));
            if (part && part->part <= parts.size()) {
                return part_text(part->part - 1);
            }
            return "*** no such part file\r\n";
        }
        return "unknown command\r\n";
    }
};

inline Station station_of(std::vector<std::string> parts)
{
    Station station;
    station.parts = std::move(parts);
    return station;
}

struct StationLink final : platform::Connection {
    explicit StationLink(Station& station) : station(station), number(++station.connections)
    {
        queue(station.greeting);
    }
    void queue(const std::string& text)
    {
        for (std::size_t at = 0; at < text.size(); at += station.chunk) {
            arriving.push_back(text.substr(at, station.chunk));
        }
    }
    platform::Result<platform::Arrival> receive(std::string& into, int timeout_ms) override
    {
        if (arriving.empty()) {
            if (ended) {
                return platform::Arrival::ended;
            }
            station.clock->time += Milliseconds{timeout_ms};
            return platform::Arrival::quiet;
        }
        std::string piece = arriving.front();
        arriving.pop_front();
        if (number == 1 && station.drop_after > 0) {
            if (given + piece.size() >= station.drop_after) {
                piece.resize(station.drop_after - given);
                arriving.clear();
                ended = true;
            }
            given += piece.size();
        }
        station.clock->time += Milliseconds{10};
        into += piece;
        return platform::Arrival::bytes;
    }
    platform::Status send(std::string_view bytes) override
    {
        if (ended) {
            return platform::Error{platform::ErrorKind::system, "Broken pipe"};
        }
        typed += bytes;
        std::size_t end;
        while ((end = typed.find('\r')) != std::string::npos) {
            const std::string line = typed.substr(0, end);
            typed.erase(0, end + 1);
            station.lines_received.push_back(line);
            if (line == "//CUT") {
                arriving.clear(); // the transfer under way stops
                continue;
            }
            queue(line == "//Quit" ? "73, bye\r\n" : station.answer(line));
            ended = ended || (line == "//Quit" && !station.ignore_quit) || station.request_mode;
        }
        return {};
    }
    Station& station;
    int number;
    std::deque<std::string> arriving;
    std::string typed;
    std::size_t given = 0;
    bool ended = false;
};

/// The services of a run in memory, and the run: `first` are the words before the test's own.
struct Rig {
    int run(TcpLinks& tcp, std::vector<std::string> first, const std::vector<std::string>& args)
    {
        out.text.clear();
        errors.text.clear();
        first.insert(first.end(), args.begin(), args.end());
        const std::vector<std::string_view> views(first.begin(), first.end());
        return partfetch::run(views, {tcp, programs, outputs, inputs, captures, clock, terminal}, out, errors);
    }

    bool terminal = false; ///< standard error is a terminal
    FakeClock clock;
    platform::FakeProgramLinks programs;
    platform::FakeWholeFiles outputs;
    platform::FakeByteSources inputs;
    platform::FakeAppendFiles captures{inputs};
    platform::StringSink out;
    platform::StringSink errors;
};

} // namespace partfetch::test
