// partfetch's run against the in-memory station of test_station.h, as the program link.
#include "partfetch/partfetch.h"
#include "partfetch/test_station.h"

#include "tests/support/run_program.h"

#include <gtest/gtest.h>

namespace partfetch {
namespace {

using namespace test;
using test_support::random_bytes;

// Refuses every connection. The tests here reach the station with --command, so a run that turned
// to TCP by mistake would fail.
struct NoTcp final : TcpLinks {
    platform::Result<std::unique_ptr<platform::TcpConnection>> connect(const platform::HostPort&, int) override
    {
        return platform::Error{platform::ErrorKind::system, "Connection refused"};
    }
};

// Joins the services of Rig to one in-memory station that serves TEST.BIN in three parts. The
// station outlives the links made to it, so its record of lines and connections covers a whole
// test, over reconnects and repeated runs.
class Fetch : public ::testing::Test, protected Rig {
protected:
    Fetch()
    {
        station.clock = &clock;
        // Called for each connection; every link is new but refers to the same station, which is
        // what lets a dropped fetch go on where it stopped.
        programs.make = [this] { return std::make_unique<StationLink>(station); };
    }
    int run(const std::vector<std::string>& args)
    {
        // The shared options come first, so that a test can override one by giving it again, as
        // the test with --timeout 7.5 does.
        return Rig::run(tcp, {"--command", "call station", "-d", "/rx", "--timeout", "5"}, args);
    }
    std::optional<std::string> written(const std::string& name) const
    {
        // Looked up with find(), as operator[] would create an empty file. A missing file gives
        // nullopt and so differs from one written with no bytes.
        const auto found = outputs.files.find("/rx/" + name);
        return found == outputs.files.end() ? std::nullopt : std::optional(found->second.bytes);
    }
    std::size_t reads_sent() const
    {
        return static_cast<std::size_t>(
            std::count_if(station.lines_received.begin(), station.lines_received.end(),
                          [](const std::string& line) { return line.starts_with("//Read"); }));
    }

    // Must stay ahead of station, whose initializer cuts these bytes into parts.
    const std::string bytes = random_bytes(20000, 7);
    Station station = station_of(served_parts("TEST.BIN", bytes));
    NoTcp tcp;
};

TEST_F(Fetch, TheWholeChainInOneRoundIsWrittenDatedAndTheCaptureRemoved)
{
    EXPECT_EQ(0, run({"test.bin"}));
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n", out.text);
    ASSERT_TRUE(outputs.files.contains("/rx/test.bin"));
    EXPECT_EQ(bytes, outputs.files["/rx/test.bin"].bytes);
    EXPECT_EQ(may_day, outputs.files["/rx/test.bin"].dos_date_time);
    // No //Read between the two lines: the answer to //RUN brought all three parts undamaged.
    EXPECT_EQ((std::vector<std::string>{"//RUN TORVEN TEST.BIN", "//Quit"}), station.lines_received);
    EXPECT_FALSE(inputs.files.contains("/rx/test.bin.cap"));
    // The one --command argument "call station" is split at the space into the program and its
    // argument.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"call", "station"}}), programs.started);
    // A plain line per part where standard error is no terminal.
    EXPECT_NE(std::string::npos, errors.text.find("TEST.BIN: part 1 of 3, "));
    EXPECT_NE(std::string::npos, errors.text.find("TEST.BIN: part 3 of 3, "));
    EXPECT_EQ(3, std::count(errors.text.begin(), errors.text.end(), '\n'));
}

TEST_F(Fetch, OnATerminalTheProgressIsOneLineUpdatedInPlace)
{
    terminal = true;
    station.chunk = 710; // 71,000 bytes a second: 710 every 10 ms of the fake clock
    EXPECT_EQ(0, run({"test.bin"}));
    // The last character is left out of the count, as the newline that closes the line is
    // expected; one before it would mean that a new line was begun instead of the old one redrawn.
    EXPECT_EQ(0, std::count(errors.text.begin(), errors.text.end() - 1, '\n')) << errors.text;
    EXPECT_TRUE(errors.text.ends_with("\n"));
    // The figures below follow from the fake clock: 10671 bytes after 160 ms make 66693 B/s, and
    // 23404 after 340 ms make 68835. The 11 blanks in the last text cover ", 0:01 left", which is
    // no longer shown once nothing is left to come.
    EXPECT_NE(std::string::npos, errors.text.find("\rTEST.BIN: part 1 of 3, 731 bytes, ")) << errors.text;
    // The rate, and the time left at that rate once the header told how much is coming.
    EXPECT_NE(std::string::npos, errors.text.find("\rTEST.BIN: part 2 of 3, 10671 bytes, 66693 B/s, 0:01 left"))
        << errors.text;
    // A shorter line blanks what the longer one before it left.
    EXPECT_NE(std::string::npos, errors.text.find("\rTEST.BIN: part 3 of 3, 23404 bytes, 68835 B/s           \r"))
        << errors.text;
    EXPECT_EQ(bytes, written("test.bin"));
}

TEST_F(Fetch, SeveralFilesInOneSessionEachWithItsCapture)
{
    const std::string readme = random_bytes(300, 9);
    station.one_part_files["README.TXT"] = served_parts("README.TXT", readme)[0];
    EXPECT_EQ(0, run({"--quiet", "test.bin", "readme.txt"}));
    EXPECT_EQ("TEST.BIN: complete, 20000 bytes in 3 parts, written to test.bin\r\n"
              "README.TXT: complete, 300 bytes in 1 part, written to readme.txt\r\n",
              out.text);
    EXPECT_EQ(readme, written("readme.txt"));
    // One //RUN for each file but a single //Quit: the session stays open from one file to the
    // next.
    EXPECT_EQ((std::vector<std::string>{"//RUN TORVEN TEST.BIN", "//RUN TORVEN README.TXT", "//Quit"}),
              station.lines_received);
    EXPECT_EQ(1, station.connections);
    EXPECT_TRUE(inputs.files.empty()) << "a capture is left";
}

TEST_F(Fetch, DamagedLinesAreAskedForAgainOnTheSameConnection)
{
    station.damage_once = {{1, 5}, {1, 6}, {2, 3}};
    EXPECT_EQ(0, run({"--quiet", "--keep-capture", "test.bin"}));
    EXPECT_EQ(bytes, written("test.bin"));
    // The file is whole with line 3 of part 3's second copy: the rest of its transfer is cut.
    EXPECT_EQ(
        (std::vector<std::string>{"//RUN TORVEN TEST.BIN", "//Read TEST.P02", "//Read TEST.P03", "//CUT", "//Quit"}),
        station.lines_received);
    // About what the capture would hold if both copies of parts 2 and 3 had come in full, with
    // part 1 counted twice as well. A capture at least 1000 bytes shorter fits a transfer that was
    // cut.
    const std::size_t all_sent = station.greeting.size() + 20 + 2 * (station.parts[0].size() + station.parts[1].size())
                                 + 2 * station.parts[2].size();
    EXPECT_LT(inputs.files["/rx/test.bin.cap"].bytes.size(), all_sent - 1000);
    EXPECT_EQ(1, station.connections);
    EXPECT_EQ("", errors.text);
}

TEST_F(Fetch, ALinkThatDropsInAPartIsMadeAgainAndTheFetchGoesOn)
{
    // Falls 3000 bytes into part 2, so part 1 is whole and is not asked for again on the second
    // connection.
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
    // The capture alone tells which parts exist, so the run starts with //Read and sends no //RUN.
    // Part 1 is taken from the capture and only the other two are fetched.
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
    // Part index 1 is part 2 in the report. As every copy has the same line damaged, asking again
    // can never complete it.
    station.damage_always = {{1, 9}};
    EXPECT_EQ(1, run({"--quiet", "--tries", "2", "test.bin"}));
    EXPECT_EQ("TEST.BIN: incomplete, 20000 bytes in 3 parts: part 2 line 9 damaged; nothing written\r\n"
              "//Read TEST.P02\r\n",
              out.text);
    // --tries counts the rounds of asking again, not the first transfer, which //RUN started.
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
    // Less than a second beyond one timeout: the second round must not wait for the stop line too,
    // or the total would reach 15 seconds.
    EXPECT_LT(clock.time - start, Milliseconds{7500 + 1000});
    EXPECT_EQ(bytes, written("test.bin"));
}

TEST_F(Fetch, NodeLinesAreSentEachAfterTheAnswerAndARequestStationGetsTheNameAlone)
{
    EXPECT_EQ(0, run({"--quiet", "--send", "C N0CALL-7", "--send", "BBS", "test.bin"}));
    EXPECT_EQ((std::vector<std::string>{"C N0CALL-7", "BBS", "//RUN TORVEN TEST.BIN", "//Quit"}),
              station.lines_received);

    // The record and the written file are cleared so that the second run starts afresh; otherwise
    // test.bin would already exist and old lines would be compared.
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
    // The fetched data is not lost when the name is taken: the capture stays for the run with
    // --force.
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
    // An empty error means that standard error must be empty. "flood" is a marker for the loop
    // below, which then looks for a phrase in the message and does not compare all of it.
    const Case cases[] = {
        {"junk", std::string(5000, 'x') + "\r\n\x01\x02\r\n", 1, ""},
        {"silence", "", 1, "partfetch: TEST.BIN: no answer from the station in 5.000 s\n"},
        {"another file", other, 1, "partfetch: the station sent parts of \"OTHER.BIN\", which was not asked for\n"},
        {"a flood", std::string(3'000'000, 'y'), 1, "flood"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        station.answer_instead = c.answer;
        // Even a greeting would break the silence, so it is emptied for that case, and it stays
        // empty for the cases after it.
        station.greeting = c.answer.empty() ? "" : station.greeting;
        // Large pieces keep the flood short: 3,000,000 bytes come in 46 of them.
        station.chunk = 65536;
        EXPECT_EQ(c.code, run({"--quiet", "--tries", "1", "test.bin"}));
        EXPECT_EQ("TEST.BIN: nothing to join; nothing written\r\n", out.text);
        if (std::string_view(c.error) == "flood") {
            EXPECT_NE(std::string::npos, errors.text.find("without ending its answer")) << errors.text;
        } else {
            EXPECT_EQ(c.error, errors.text);
        }
        EXPECT_FALSE(written("test.bin"));
        // A failed run leaves its capture, which the next case would otherwise read as an earlier
        // run of its own.
        inputs.files.clear();
    }
}

TEST_F(Fetch, ALinkThatCannotBeMadeOrACaptureThatIsLost)
{
    programs.refuse = "No such file or directory";
    EXPECT_EQ(2, run({"--quiet", "test.bin"}));
    EXPECT_EQ("partfetch: cannot connect to call: No such file or directory\n", errors.text);

    programs.refuse.clear();
    // The capture opens but fails after 5000 bytes, in the middle of receiving. That ends the run
    // with 74 and no file, while a capture that cannot be opened at all, as below, gives 2.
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
