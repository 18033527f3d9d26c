// partfetch's run against an in-memory station that serves torven's parts as station-host
// does: //RUN TORVEN sends the chain, //Read one part, //Quit ends the session. The station can
// damage chosen lines, drop the link after so many bytes, or send what a hostile one would.
#include "partfetch/partfetch.h"

#include "platform/fake/fake_append_files.h"
#include "platform/fake/fake_byte_sources.h"
#include "platform/fake/fake_connection.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_whole_files.h"
#include "sevenplus/part_files.h"
#include "sevenplus_format/part_file.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace partfetch {
namespace {

namespace format = sevenplus::format;
using test_support::random_bytes;

constexpr std::uint32_t may_day = 0x58A1645C; // 2024-05-01 12:34:56

struct FakeClock final : Clock {
    Milliseconds now() override { return time; }
    Milliseconds time{1'000'000};
};

// torven's part files of `bytes` offered as `name`, in order, as station-host sends them: the
// read commands that chain them are acted on, not passed on.
std::vector<std::string> served_parts(const std::string& name, const std::string& bytes)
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
    /// Lines (part, 0-based line of the part file) sent damaged the first time each part goes out.
    std::set<std::pair<std::size_t, std::size_t>> damage_once;
    /// Lines sent damaged every time.
    std::set<std::pair<std::size_t, std::size_t>> damage_always;
    /// The first connection ends after this many bytes of the answer; 0: never.
    std::size_t drop_after = 0;
    /// Sent in place of every answer, when set.
    std::optional<std::string> answer_instead;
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

Station station_of(std::vector<std::string> parts)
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
            queue(line == "//Quit" ? "73, bye\r\n" : station.answer(line));
            ended = ended || line == "//Quit" || station.request_mode;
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

struct NoTcp final : TcpLinks {
    platform::Result<std::unique_ptr<platform::TcpConnection>> connect(const platform::HostPort&, int) override
    {
        return platform::Error{platform::ErrorKind::system, "Connection refused"};
    }
};

class Fetch : public ::testing::Test {
protected:
    Fetch()
    {
        station.clock = &clock;
        programs.make = [this] { return std::make_unique<StationLink>(station); };
    }
    int run(std::vector<std::string> args)
    {
        out.text.clear();
        errors.text.clear();
        std::vector<std::string> words{"--command", "call station", "-d", "/rx", "--timeout", "5"};
        words.insert(words.end(), args.begin(), args.end());
        const std::vector<std::string_view> views(words.begin(), words.end());
        return partfetch::run(views, {tcp, programs, outputs, inputs, captures, clock, false}, out, errors);
    }
    std::optional<std::string> written(const std::string& name) const
    {
        const auto found = outputs.files.find("/rx/" + name);
        return found == outputs.files.end() ? std::nullopt : std::optional(found->second.bytes);
    }
    std::size_t reads_sent() const
    {
        return static_cast<std::size_t>(
            std::count_if(station.lines_received.begin(), station.lines_received.end(),
                          [](const std::string& line) { return line.starts_with("//Read"); }));
    }

    const std::string bytes = random_bytes(20000, 7);
    Station station = station_of(served_parts("TEST.BIN", bytes));
    FakeClock clock;
    NoTcp tcp;
    platform::FakeProgramLinks programs;
    platform::FakeWholeFiles outputs;
    platform::FakeByteSources inputs;
    platform::FakeAppendFiles captures{inputs};
    platform::StringSink out;
    platform::StringSink errors;
};

TEST_F(Fetch, TheWholeChainInOneRoundIsWrittenDatedAndTheCaptureRemoved)
{
    EXPECT_EQ(0, run({"test.bin"}));
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", out.text);
    ASSERT_TRUE(outputs.files.contains("/rx/test.bin"));
    EXPECT_EQ(bytes, outputs.files["/rx/test.bin"].bytes);
    EXPECT_EQ(may_day, outputs.files["/rx/test.bin"].dos_date_time);
    EXPECT_EQ((std::vector<std::string>{"//RUN TORVEN TEST.BIN", "//Quit"}), station.lines_received);
    EXPECT_FALSE(inputs.files.contains("/rx/test.bin.cap"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"call", "station"}}), programs.started);
    // A plain line per part where standard error is no terminal.
    EXPECT_NE(std::string::npos, errors.text.find("TEST.BIN: part 1 of 3, "));
    EXPECT_NE(std::string::npos, errors.text.find("TEST.BIN: part 3 of 3, "));
    EXPECT_EQ(3, std::count(errors.text.begin(), errors.text.end(), '\n'));
}

TEST_F(Fetch, DamagedLinesAreAskedForAgainOnTheSameConnection)
{
    station.damage_once = {{1, 5}, {1, 6}, {2, 3}};
    EXPECT_EQ(0, run({"--quiet", "test.bin"}));
    EXPECT_EQ(bytes, written("test.bin"));
    EXPECT_EQ((std::vector<std::string>{"//RUN TORVEN TEST.BIN", "//Read TEST.P02", "//Read TEST.P03", "//Quit"}),
              station.lines_received);
    EXPECT_EQ(1, station.connections);
    EXPECT_EQ("", errors.text);
}

TEST_F(Fetch, ALinkThatDropsInAPartIsMadeAgainAndTheFetchGoesOn)
{
    station.drop_after = station.greeting.size() + 20 + station.parts[0].size() + 3000;
    EXPECT_EQ(0, run({"--quiet", "test.bin"}));
    EXPECT_EQ(bytes, written("test.bin"));
    EXPECT_EQ(2, station.connections);
    EXPECT_EQ((std::vector<std::string>{"//RUN TORVEN TEST.BIN", "//Read TEST.P02", "//Read TEST.P03", "//Quit"}),
              station.lines_received);
}

TEST_F(Fetch, ARunAgainReadsTheCaptureFirstAndAsksOnlyForWhatIsMissing)
{
    // An earlier run was cut off in part 2.
    inputs.files["/rx/test.bin.cap"] = {station.parts[0] + station.parts[1].substr(0, 4000)};
    EXPECT_EQ(0, run({"--quiet", "test.bin"}));
    EXPECT_EQ(bytes, written("test.bin"));
    EXPECT_EQ((std::vector<std::string>{"//Read TEST.P02", "//Read TEST.P03", "//Quit"}), station.lines_received);

    // Everything is there already: no connection at all.
    outputs.files.clear();
    programs.started.clear();
    inputs.files["/rx/test.bin.cap"] = {station.parts[0] + station.parts[1] + station.parts[2]};
    EXPECT_EQ(0, run({"--quiet", "test.bin"}));
    EXPECT_EQ(bytes, written("test.bin"));
    EXPECT_TRUE(programs.started.empty());
}

TEST_F(Fetch, APartDamagedEveryTimeEndsAfterTheTriesWithTheReadLinesAndTheCaptureKept)
{
    station.damage_always = {{1, 9}};
    EXPECT_EQ(1, run({"--quiet", "--tries", "2", "test.bin"}));
    EXPECT_EQ("TEST.BIN: incomplete, 20000 bytes in 3 parts: part 2 line 9 damaged; nothing written\r\n"
              "//Read TEST.P02\r\n",
              out.text);
    EXPECT_EQ(2u, reads_sent());
    EXPECT_FALSE(written("test.bin"));
    EXPECT_TRUE(inputs.files.contains("/rx/test.bin.cap"));
}

TEST_F(Fetch, AChainWhoseLastStopLineIsLostEndsAtTheTimeoutNotBefore)
{
    station.damage_once = {{2, 3}};
    station.damage_always = {{2, test_support::split_crlf_lines(station.parts[2]).size() - 1}};
    const auto start = clock.time;
    EXPECT_EQ(0, run({"--quiet", "--timeout", "7.5", "test.bin"}));
    // The first round waits out its timeout once its last byte came; the second ends as soon
    // as the file is whole, as the date is known from the first stop line.
    EXPECT_GE(clock.time - start, Milliseconds{7500});
    EXPECT_LT(clock.time - start, Milliseconds{7500 + 1000});
    EXPECT_EQ(bytes, written("test.bin"));
}

TEST_F(Fetch, NodeLinesAreSentEachAfterTheAnswerAndARequestStationGetsTheNameAlone)
{
    EXPECT_EQ(0, run({"--quiet", "--send", "C N0CALL-7", "--send", "BBS", "test.bin"}));
    EXPECT_EQ((std::vector<std::string>{"C N0CALL-7", "BBS", "//RUN TORVEN TEST.BIN", "//Quit"}),
              station.lines_received);

    station.lines_received.clear();
    outputs.files.clear();
    station.request_mode = true;
    EXPECT_EQ(0, run({"--quiet", "--request", "test.bin"}));
    EXPECT_EQ(std::vector<std::string>{"TEST.BIN"}, station.lines_received);
}

TEST_F(Fetch, ExistingFilesAreKeptWithoutForce)
{
    outputs.files["/rx/test.bin"] = {"old"};
    EXPECT_EQ(2, run({"--quiet", "test.bin"}));
    EXPECT_EQ("old", outputs.files["/rx/test.bin"].bytes);
    EXPECT_TRUE(inputs.files.contains("/rx/test.bin.cap"));
    EXPECT_EQ(0, run({"--quiet", "--force", "test.bin"}));
    EXPECT_EQ(bytes, written("test.bin"));
}

// What a station may do wrong: one clear line, the exit code, nothing written.
TEST_F(Fetch, BadStations)
{
    const std::string other = served_parts("OTHER.BIN", random_bytes(300, 3))[0];
    const std::string hostile = served_parts("EVIL.BIN", random_bytes(300, 3))[0];
    struct Case {
        const char* what;
        std::string answer;
        int code;
        const char* error;
    };
    const Case cases[] = {
        {"junk", std::string(5000, 'x') + "\r\n\x01\x02\r\n", 1, ""},
        {"silence", "", 1, "partfetch: TEST.BIN: no answer from the station in 5.000 s\n"},
        {"another file", other, 1, "partfetch: the station sent parts of \"OTHER.BIN\", which was not asked for\n"},
        {"a flood", std::string(3'000'000, 'y'), 1, "flood"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        station.answer_instead = c.answer;
        station.greeting = c.answer.empty() ? "" : station.greeting;
        station.chunk = 65536;
        EXPECT_EQ(c.code, run({"--quiet", "--tries", "1", "test.bin"}));
        EXPECT_EQ("TEST.BIN: nothing to join; nothing written\r\n", out.text);
        if (std::string_view(c.error) == "flood") {
            EXPECT_NE(std::string::npos, errors.text.find("without ending its answer")) << errors.text;
        } else {
            EXPECT_EQ(c.error, errors.text);
        }
        EXPECT_FALSE(written("test.bin"));
        inputs.files.clear();
    }
}

TEST_F(Fetch, ALinkThatCannotBeMadeOrACaptureThatIsLost)
{
    programs.refuse = "No such file or directory";
    EXPECT_EQ(2, run({"--quiet", "test.bin"}));
    EXPECT_EQ("partfetch: cannot connect to call: No such file or directory\n", errors.text);

    programs.refuse.clear();
    captures.full_at["/rx/test.bin.cap"] = {5000, "No space left on device"};
    EXPECT_EQ(74, run({"--quiet", "test.bin"}));
    EXPECT_EQ("partfetch: the capture /rx/test.bin.cap is lost: No space left on device\n", errors.text);
    EXPECT_FALSE(written("test.bin"));

    captures.refuse_open["/rx/test.bin.cap"] = "Permission denied";
    EXPECT_EQ(2, run({"--quiet", "test.bin"}));
    EXPECT_EQ("partfetch: cannot write the capture /rx/test.bin.cap: Permission denied\n", errors.text);
}

} // namespace
} // namespace partfetch
