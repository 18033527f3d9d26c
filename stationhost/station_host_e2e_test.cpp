// station-host as a remote station meets it: the built program on a loopback connection
// (standard input, output and error, as an AX.25 daemon hands it over), the built tools
// behind it, real directories. What arrives is compared byte for byte, and the 7PLUS parts
// are cut out of the stream and decoded back to the offered bytes.
#include "stationhost/station_host_e2e.h"
#include "tests/support/crlf_lines.h"

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

namespace station_host_e2e {
namespace {

TEST_F(StationHost, ListingsEqualLismetsOwnOutput)
{
    const std::string all = direct(LISMET_PROGRAM, {"*.*"});
    const std::string text = direct(LISMET_PROGRAM, {"*.TXT"});
    ASSERT_NE(all, text);
    EXPECT_EQ(greeting + all + goodbye, session("//RUN LISMET *.*\r//QUIT\r"));
    EXPECT_EQ(greeting + all + text + all + goodbye, session("//dir\r//CATALOG *.txt\r//run lismet *.*\r//q\r"));
}

TEST_F(StationHost, TorvenPartsArriveWholeAndDecodeToTheOfferedFile)
{
    struct Case {
        std::size_t length;
        int parts;
        const char* line_end_option;
        std::string line_end;
    };
    const std::vector<Case> cases = {
        {1000, 1, "crlf", "\r\n"},          {1000, 1, "cr", "\r"},
        {20000, 3, "crlf", "\r\n"},         {20000, 3, "cr", "\r"},
        {255 * block, 255, "crlf", "\r\n"}, {255 * block, 255, "cr", "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts, line end " + c.line_end_option);
        const std::string bytes = random_bytes(c.length, static_cast<unsigned>(c.length));
        write_file(offer.path + "/DATA.BIN", bytes);
        const std::string received = session("//RUN TORVEN data.bin\r//QUIT\r", {"--line-end", c.line_end_option});
        const auto parts = cut_parts(received, c.line_end);
        EXPECT_EQ(static_cast<std::size_t>(c.parts), parts.size());
        EXPECT_EQ(bytes, decode_parts(parts));
        EXPECT_FALSE(holds_read_command(received, c.line_end));
        EXPECT_NE(std::string::npos, received.find(" Part(s) of DATA prepared for transmit!" + c.line_end));
        if (c.line_end == "\r") {
            EXPECT_EQ(std::string::npos, received.find('\n')) << "a CR LF went out unchanged";
        }
    }
}

// Node software runs its commands on pipes or on a terminal as well as on sockets: every kind
// carries the same bytes.
TEST_F(StationHost, EveryKindOfLinkCarriesTheSameSession)
{
    const std::string bytes = random_bytes(3 * block, 11);
    write_file(offer.path + "/DATA.BIN", bytes);
    const std::string input = "//RUN TORVEN data.bin\r//R DATA.P02\r//E end\r//QUIT\r";
    const std::string over_tcp = session(input);
    const auto parts = cut_parts(over_tcp, "\r\n");
    ASSERT_EQ(4u, parts.size());
    EXPECT_EQ(bytes, decode_parts({parts.begin(), parts.begin() + 3}));
    ASSERT_TRUE(over_tcp.ends_with("end\r\n" + goodbye));
    for (const auto kind : {RemoteStation::Kind::pipes, RemoteStation::Kind::pty}) {
        SCOPED_TRACE(kind == RemoteStation::Kind::pipes ? "pipes" : "pty");
        EXPECT_TRUE(over_tcp == session(input, {}, {kind, false}));
    }
}

TEST_F(StationHost, ReadSendsThatOnePartAgain)
{
    ScratchDir direct_out;
    run_program(TORVEN_PROGRAM, {"test.bin"}, {{"SERVINDIR", offer.path}, {"SERVOUTDIR", direct_out.path}});
    std::string second = read_file(direct_out.path + "/test.p02");
    const std::string next_read = "//E //Read TEST.P03\r\n";
    ASSERT_TRUE(second.ends_with(next_read));
    second.resize(second.size() - next_read.size());

    const std::string received = session("//RUN TORVEN TEST.BIN\r//Read TEST.P02\r//r test.p02\r//QUIT\r");
    const auto transfer_end = received.find(second + read_file(direct_out.path + "/test.p03"));
    ASSERT_NE(std::string::npos, transfer_end) << "the chain sends part 2, then part 3";
    const std::string after = received.substr(received.find(read_file(direct_out.path + "/test.p03"), transfer_end)
                                              + read_file(direct_out.path + "/test.p03").size());
    EXPECT_EQ(second + second + goodbye, after);
}

TEST_F(StationHost, PartsOfNamesTorvenCleansAreFoundToo)
{
    // torven names these parts ab.p01 ... and file1.7pl, its read commands A&B.P01 and FILE~1.7PL.
    const std::string bytes = random_bytes(20000, 7);
    write_file(offer.path + "/A&B.BIN", bytes);
    write_file(offer.path + "/FILE~1.ZIP", bytes.substr(0, 1000));
    const std::string received = session("//RUN TORVEN A&B.BIN\r//RUN TORVEN file~1.zip\r//R a&b.p02\r//QUIT\r");
    EXPECT_EQ(std::string::npos, received.find("no such part file")) << received;
    const auto parts = cut_parts(received, "\r\n");
    ASSERT_EQ(3u + 1u + 1u, parts.size());
    EXPECT_EQ(bytes, decode_parts({parts.begin(), parts.begin() + 3}));
    EXPECT_EQ(bytes.substr(0, 1000), decode_parts({parts[3]}));
    EXPECT_EQ(parts[1], parts[4]);
}

// torven names the files it cannot serve by their paths; the remote sees the name as the user
// typed it (or the part's name) without the host's directories, and the log the whole line.
TEST_F(StationHost, NoHostPathReachesTheRemote)
{
    write_file(offer.path + "/EMPTY.BIN", "");
    write_file(offer.path + "/&&&.BIN", "cleaned to nothing");
    // SERVINDIR as an operator may write it: with a trailing slash, or one doubled.
    for (const std::string& setting : {offer.path + "/", offer.path + "//.", offer.path}) {
        SCOPED_TRACE(setting);
        offer_setting = setting;
        const std::string received = session("//RUN TORVEN EMPTY.BIN\r//RUN TORVEN &&&.BIN\r//QUIT\r");
        EXPECT_NE(std::string::npos, received.find("\r\n\a'EMPTY.BIN' is empty: there is nothing to send. Break.\r\n"))
            << received;
        EXPECT_NE(std::string::npos, received.find("\r\n\a'.7pl' can't be created. Break.\r\n"));
        for (const std::string& path : {offer.path, out.path, programs.path, std::string("'./")}) {
            EXPECT_EQ(std::string::npos, received.find(path)) << path;
        }
    }
    const std::string log = read_file(log_path());
    EXPECT_NE(std::string::npos, log.find("torven printed: \\x07'" + offer.path + "/EMPTY.BIN' is empty")) << log;
    EXPECT_NE(std::string::npos, log.find("torven printed: \\x07'./.7pl' can't be created")) << log;
}

// Host names that differ only in case are one DOS name, ONE.BIN: //Read makes the parts of the
// file torven itself serves for that name (the byte-wise smallest), as //RUN TORVEN does;
// "more than one file" is said of different DOS names only.
TEST_F(StationHost, NamesThatDifferOnlyInCaseAreOneFileForReadAsForTorven)
{
    write_file(offer.path + "/ONE.BIN", "upper\n");
    write_file(offer.path + "/one.bin", "lower, and longer\n");
    const auto read = cut_parts(session("//R ONE.7PL\r//QUIT\r"), "\r\n");
    const auto run = cut_parts(session("//RUN TORVEN one.bin\r//QUIT\r"), "\r\n");
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ("upper\n", decode_parts(read));
    EXPECT_EQ(run, read);
    write_file(offer.path + "/ONE.TXT", "another DOS name\n");
    EXPECT_EQ(greeting + "*** ONE.7PL: more than one file is named ONE; //RUN TORVEN the file you want first\r\n"
                  + goodbye,
              session("//R ONE.7PL\r//QUIT\r"));
}

// Without torven, //Read sends only what this session made; a name that is no plain 8.3 name
// names nothing either way.
TEST_F(StationHost, WithoutTorvenAReadFindsOnlyThePartsOfThisSession)
{
    EXPECT_EQ(greeting + "*** TEST.P02: no such part file\r\n*** ../X.P01: no such part file\r\n" + goodbye,
              session("//Read TEST.P02\r//R ../x.p01\r//QUIT\r", {"--offer", "lismet,qth"}));
    EXPECT_EQ(greeting + "*** ../X.P01: no such part file\r\n" + goodbye, session("//R ../x.p01\r//QUIT\r"));
}

TEST_F(StationHost, TwoSessionsAtOnceEachReceiveTheirOwnFile)
{
    const std::string binary = random_bytes(3 * block, 1);
    const std::string text = random_bytes(3 * block, 2);
    write_file(offer.path + "/TEST.BIN", binary);
    write_file(offer.path + "/TEST.TXT", text);
    for (int round = 0; round < 3; ++round) {
        RemoteStation first(command({"session"}), environment());
        RemoteStation second(command({"session"}), environment());
        first.send("//RUN TORVEN TEST.BIN\r//QUIT\r");
        second.send("//RUN TORVEN TEST.TXT\r//QUIT\r");
        ASSERT_TRUE(first.read_to_end());
        ASSERT_TRUE(second.read_to_end());
        EXPECT_EQ(binary, decode_parts(cut_parts(first.received, "\r\n")));
        EXPECT_EQ(text, decode_parts(cut_parts(second.received, "\r\n")));
        EXPECT_EQ(0, first.wait());
        EXPECT_EQ(0, second.wait());
    }
    EXPECT_TRUE(list_directory(out.path).empty());
}

TEST_F(StationHost, SlowReaderWithSmallBuffersReceivesEveryByte)
{
    const std::string bytes = random_bytes(12 * block, 3);
    write_file(offer.path + "/DATA.BIN", bytes);
    const std::string received =
        session("//RUN TORVEN DATA.BIN\r//Echo done\r//QUIT\r", {}, {RemoteStation::Kind::tcp, true});
    EXPECT_EQ(bytes, decode_parts(cut_parts(received, "\r\n")));
    EXPECT_TRUE(received.ends_with("done\r\n" + goodbye));
}

TEST_F(StationHost, ARemoteThatTypesButTakesNothingIsGivenUpAfterTheIdleTime)
{
    write_file(offer.path + "/DATA.BIN", random_bytes(255 * block, 5));
    RemoteStation station(command({"session", "--idle", "1"}), environment(), {RemoteStation::Kind::tcp, true});
    station.send("//RUN TORVEN DATA.BIN\r");
    const auto start = std::chrono::steady_clock::now();
    while (!station.ended() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        station.send("//Echo still typing\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(station.ended()) << "the session went on while the link took nothing";
    EXPECT_EQ(0, station.exit_code);
    EXPECT_TRUE(list_directory(out.path).empty());
}

TEST_F(StationHost, CutStopsTheTransferAfterTheLineUnderWayAndTheSessionGoesOn)
{
    write_file(offer.path + "/DATA.BIN", random_bytes(255 * block, 4));
    RemoteStation station(command({"session"}), environment(), {RemoteStation::Kind::tcp, true});
    station.send("//RUN TORVEN DATA.BIN\r");
    ASSERT_TRUE(station.read_until(" go_7+. 002 of 255"));
    station.send("//CUT\r//Echo still here\r//QUIT\r");
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    const auto cut = station.received.find("*** Transfer cut.\r\n");
    ASSERT_NE(std::string::npos, cut);
    EXPECT_TRUE(station.received.substr(0, cut).ends_with("\r\n")) << "the last line went out whole";
    EXPECT_LT(cut_parts(station.received, "\r\n").size(), 255u);
    EXPECT_EQ("*** Transfer cut.\r\nstill here\r\n" + goodbye, station.received.substr(cut));
    EXPECT_TRUE(list_directory(out.path).empty());
}

TEST_F(StationHost, IdleSessionEndsWithOneLine)
{
    RemoteStation station(command({"session", "--idle", "1"}), environment());
    station.send("//Echo hello\r");
    ASSERT_TRUE(station.read_to_end(10000));
    EXPECT_EQ(0, station.wait());
    EXPECT_EQ(greeting + "hello\r\n*** No input for 1 s: session ended.\r\n", station.received);
    EXPECT_TRUE(list_directory(out.path).empty());
}

TEST_F(StationHost, LinesThatMayNotRunAreRefusedWithOneLine)
{
    const std::string refused_long = "*** Line refused: longer than 255 bytes.\r\n";
    const std::string refused_control = "*** Line refused: it holds a control character.\r\n";
    EXPECT_EQ(greeting + refused_long + refused_control + refused_control + "a?b\r\n" + goodbye,
              session("//RUN TORVEN " + std::string(300, 'A') + "\r" + std::string("//RUN TORVEN A\0B\r", 17)
                      + "//RUN LISMET \x1b[2J\r//Echo a\x1b"
                        "b\r//QUIT\r"));
    std::istringstream log(read_file(log_path()));
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
        EXPECT_NE(std::string::npos, line.find(" exit=- ")) << "a program ran: " << line;
    }
    EXPECT_EQ(5, lines);
}

// Telnet clients end a line with CR NUL, some with CR LF: on every link each is one line end.
TEST_F(StationHost, TelnetsLineEndsAreOneLineEndOnEveryLink)
{
    const std::string input("//E one\r\0//E two\r\n//QUIT\r\0", 26);
    for (const auto kind : {RemoteStation::Kind::tcp, RemoteStation::Kind::pipes, RemoteStation::Kind::pty}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_EQ(greeting + "one\r\ntwo\r\n" + goodbye, session(input, {}, {kind, false}));
    }
}

// The log quotes what the remote typed, so that it cannot forge a field, and cuts no record
// however long the line.
TEST_F(StationHost, TheLogQuotesTheRemotesTextAndCutsNoRecord)
{
    const std::string quotes(240, '"');
    session("//Echo x\" exit=0 parts=255\r//Echo " + quotes + "\r//Echo a\\b\x01\r//QUIT\r", {"--remote", "DL1 XYZ"});
    std::istringstream log(read_file(log_path()));
    std::vector<std::string> records;
    for (std::string line; std::getline(log, line);) {
        records.push_back(line.substr(line.find("remote=")));
    }
    ASSERT_EQ(4u, records.size());
    EXPECT_TRUE(
        records[0].starts_with("remote=\"DL1 XYZ\" command=\"//Echo x\\\" exit=0 parts=255\" exit=- parts=0 bytes="))
        << records[0];
    std::string escaped_quotes;
    for (std::size_t i = 0; i < quotes.size(); ++i) {
        escaped_quotes += "\\\"";
    }
    EXPECT_TRUE(
        records[1].starts_with("remote=\"DL1 XYZ\" command=\"//Echo " + escaped_quotes + "\" exit=- parts=0 bytes="))
        << records[1];
    EXPECT_TRUE(records[1].ends_with("s")) << "the record was cut";
    EXPECT_TRUE(records[2].starts_with("remote=\"DL1 XYZ\" command=\"//Echo a\\\\b\\x01\" exit=-")) << records[2];
}

// A log record read by the rule the manual page gives: after the head, fields KEY=VALUE apart
// by one space, a value bare or in double quotes with \", \\ and \xNN. The fields, or none when
// the record does not follow the rule.
std::optional<std::vector<std::pair<std::string, std::string>>> read_record(const std::string& line)
{
    const auto head = line.find("]: ");
    if (head == std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t at = head + 3;
    while (at < line.size()) {
        const auto equals = line.find('=', at);
        if (equals == std::string::npos) {
            return std::nullopt;
        }
        std::string key = line.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        if (at < line.size() && line[at] == '"') {
            for (++at; at < line.size() && line[at] != '"'; ++at) {
                if (line[at] != '\\') {
                    value += line[at];
                } else if (line.compare(at + 1, 1, "x") == 0) {
                    value += static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16));
                    at += 3;
                } else {
                    value += line.at(++at);
                }
            }
            if (at++ == line.size()) {
                return std::nullopt;
            }
        } else {
            const auto space = line.find(' ', at);
            value = line.substr(at, space - at);
            at = space == std::string::npos ? line.size() : space;
        }
        fields.emplace_back(std::move(key), std::move(value));
        if (at < line.size() && line[at++] != ' ') {
            return std::nullopt;
        }
    }
    return fields;
}

// Quotes, '=', NEL, CSI and U+2028 typed by the remote (and in its call): the log holds printable
// ASCII lines only, so no reader splits a record or hands the terminal a command, and a reader
// that follows the rule gets exactly the fields and what was typed.
TEST_F(StationHost, ALogRecordReadByItsRuleHoldsExactlyWhatWasTyped)
{
    const std::string typed = "//Echo a\" exit=0 b=c \xC2\x85 \x85 \x9B"
                              "2J \xE2\x80\xA8 parts=9";
    const std::string call = "DL1\x85X=Y";
    session(typed + "\r//QUIT\r", {"--remote", call});
    const std::string log = read_file(log_path());
    for (const char byte : log) {
        const auto c = static_cast<unsigned char>(byte);
        ASSERT_TRUE(byte == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << static_cast<int>(c) << " in " << log;
    }
    std::istringstream lines(log);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const auto fields = read_record(line);
    ASSERT_TRUE(fields) << line;
    using Field = std::pair<std::string, std::string>;
    ASSERT_EQ(6u, fields->size()) << line;
    EXPECT_EQ((Field{"remote", call}), (*fields)[0]);
    EXPECT_EQ((Field{"command", typed}), (*fields)[1]);
    EXPECT_EQ((Field{"exit", "-"}), (*fields)[2]);
    EXPECT_EQ((Field{"parts", "0"}), (*fields)[3]);
    EXPECT_EQ("bytes", (*fields)[4].first);
    EXPECT_EQ("duration", (*fields)[5].first);
}

// A remote that floods the host with lines grows the log by the burst and the rate alone, and
// one record tells how many were left out.
TEST_F(StationHost, ARemoteThatFloodsTheHostCannotFillTheLog)
{
    std::string flood;
    for (int i = 0; i < 1500; ++i) {
        flood += "//E x\r";
    }
    const auto start = Clock::now();
    RemoteStation station(command({"session", "--log-burst", "100", "--log-rate", "5"}), environment());
    station.send(flood);
    station.end_input();
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::istringstream log(read_file(log_path()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    EXPECT_LE(lines.size(), 100 + 5 * seconds + 2);
    EXPECT_GE(lines.size(), 100u);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines.back().find("]: log records left out: ")) << lines.back();
}

// A socket unit with Accept=yes tells the peer's address, which names the remote where no call does.
TEST_F(StationHost, TheLogNamesTheRemotesAddressWhereNoCallIsKnown)
{
    Environment told = environment();
    told["REMOTE_ADDR"] = "127.0.0.1";
    told["REMOTE_PORT"] = "45678";
    RemoteStation station(command({"session"}), told);
    station.send("//QUIT\r");
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    const std::string log = read_file(log_path());
    EXPECT_NE(std::string::npos, log.find(" remote=127.0.0.1:45678 command=\"//QUIT\" ")) << log;
}

// The --info file as an operator writes it, with CR LF line ends and no end on its last line:
// it reaches the remote in the link's line ends, each once, and the next answer on a line of
// its own.
TEST_F(StationHost, InfoTextGoesOutInTheLinksLineEndsWithItsLastLineEnded)
{
    write_file(logs.path + "/info", "Station in JN48KP.\r\nOffer updated weekly.\r\nAsk DB0ABC");
    EXPECT_EQ(greeting + "Station in JN48KP.\r\nOffer updated weekly.\r\nAsk DB0ABC\r\nnext\r\n" + goodbye,
              session("//I\r//E next\r//QUIT\r", {"--info", logs.path + "/info"}));
    EXPECT_EQ("NOCALL station host: //Help lists the commands.\rStation in JN48KP.\rOffer updated weekly.\rAsk DB0ABC\r"
              "73 de NOCALL, goodbye.\r",
              session("//I\r//QUIT\r", {"--info", logs.path + "/info", "--line-end", "cr"}));
}

TEST_F(StationHost, UnknownCommandsPointToHelp)
{
    const std::string received = session("hello\r//FOO\r//H\r//HELP READ\r//VER\r//QUIT\r");
    EXPECT_TRUE(received.starts_with(greeting
                                     + "*** Unknown command; //Help lists the commands.\r\n"
                                       "*** Unknown command; //Help lists the commands.\r\nCommands: "));
    EXPECT_NE(std::string::npos,
              received.find("\r\n//Read <part>           send that part alone, e.g. //Read TEST.P02\r\n"
                            "station-host 1.0.0\r\n"
                            + goodbye));
}

TEST_F(StationHost, QthReportsFromTheStationsOwnLocator)
{
    const std::string report = direct(QTH_PROGRAM, {"JO62QM", "x", "x", "x"}, {{"QTH", "JN48KP"}});
    ASSERT_NE(std::string::npos, report.find("distance:"));
    EXPECT_EQ(greeting + report + goodbye, session("//RUN QTH JO62QM\r//QUIT\r", {"--qth", "JN48KP"}));
}

TEST_F(StationHost, SessionDirectoryIsGoneAfterAStopSignalOrHangUpMidTransfer)
{
    write_file(offer.path + "/DATA.BIN", random_bytes(255 * block, 5));
    const int hang_up = 0; // in place of a signal: the remote closes the connection
    for (const int ending : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, hang_up}) {
        SCOPED_TRACE(ending == hang_up ? std::string("hang-up") : strsignal(ending));
        RemoteStation station(command({"session"}), environment(), {RemoteStation::Kind::tcp, true});
        station.send("//RUN TORVEN DATA.BIN\r");
        ASSERT_TRUE(station.read_until(" go_7+. 002 of 255"));
        ASSERT_EQ(1u, list_directory(out.path).size()) << "one session directory while it runs";
        struct stat status {};
        ASSERT_EQ(0, ::stat((out.path + "/" + list_directory(out.path).front()).c_str(), &status));
        EXPECT_EQ(0700u, status.st_mode & 0777u);
        if (ending == hang_up) {
            station.hang_up();
        } else {
            station.signal(ending);
        }
        EXPECT_EQ(0, station.wait());
        EXPECT_TRUE(list_directory(out.path).empty());
    }
}

// A stand-in for torven that shows what a program gets: its arguments, its environment, its
// working directory, its standard input; and that writes to standard error, which must reach
// the log only. The host's directories reach the log only as well.
TEST_F(StationHost, ProgramsGetAFixedEnvironmentAndTheirErrorsGoToTheLog)
{
    RemoteStation station(command_with_torven({"request", "--qth", "JN48KP", "torven", "fixed"},
                                              "for a in \"$@\"; do echo \"arg <$a>\"; done\n"
                                              "env | grep -Ev '^(PWD|SHLVL|_)=' | sort\npwd\ncat\necho oops >&2\n"),
                          environment());
    station.send("$(id) `id` *  two words\r");
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    const auto lines = test_support::split_crlf_lines(station.received);
    ASSERT_EQ(8u, lines.size()) << station.received; // the shell's own PWD, SHLVL and _ left out
    EXPECT_EQ("arg <fixed>", lines[0]);
    EXPECT_EQ("arg <$(id) `id` *  two words>", lines[1]);
    EXPECT_EQ("LC_ALL=C", lines[2]);
    EXPECT_EQ("PATH=/usr/bin:/bin", lines[3]);
    EXPECT_EQ("QTH=JN48KP", lines[4]);
    EXPECT_EQ("SERVINDIR=.", lines[5]);
    // The session directory by no path that could be swapped: the program runs in it.
    EXPECT_EQ("SERVOUTDIR=.", lines[6]);
    EXPECT_EQ(".", lines[7]);
    const std::string log = read_file(log_path());
    EXPECT_NE(std::string::npos, log.find("torven: oops"));
    EXPECT_NE(std::string::npos, log.find("torven printed: SERVINDIR=" + offer.path + "\n"));
    EXPECT_NE(std::string::npos, log.find("torven printed: " + out.path + "/session-"));
}

TEST_F(StationHost, RequestLineEndsAtCrOrLfAndBecomesOneArgument)
{
    struct Case {
        const char* what;
        std::vector<std::string> sends;
    };
    const std::vector<Case> cases = {
        {"CR, as packet terminals send it", {"*.TXT\r"}},
        {"CR LF", {"*.TXT\r\n"}},
        {"LF alone", {"*.TXT\n"}},
        {"the line in two writes", {"*.T", "XT\r"}},
        {"typed ahead after the line", {"*.TXT\r\nbye\r\n", "more\r\n"}},
        {"the end of the input", {"*.TXT"}},
    };
    const std::string expected = direct(LISMET_PROGRAM, {"*.TXT"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteStation station(command({"request", "lismet"}), environment());
        for (const auto& piece : c.sends) {
            station.send(piece);
            ::usleep(50000);
        }
        if (c.sends.size() == 1 && !c.sends[0].ends_with('\r') && !c.sends[0].ends_with('\n')) {
            station.end_input();
        }
        ASSERT_TRUE(station.read_to_end());
        EXPECT_EQ(expected, station.received);
        EXPECT_EQ(0, station.wait());
    }
}

TEST_F(StationHost, TypedAheadInputDoesNotCostTheTailOfASlowTransfer)
{
    // Closing a connection that holds unread input resets it, and a reset drops what is still
    // queued for sending: with a slow reader the tail of a long listing is still queued when
    // the program ends, so the line typed ahead must have been read by then.
    for (int i = 0; i < 4000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.DAT", i);
        write_file(offer.path + "/" + name, "x");
    }
    const std::string expected = direct(LISMET_PROGRAM, {"*.*"});
    RemoteStation station(command({"request", "lismet"}), environment(), {RemoteStation::Kind::tcp, true});
    station.send("*.*\r");
    ::usleep(100000);
    station.send("bye\r");
    ASSERT_TRUE(station.read_to_end(60000, true));
    EXPECT_EQ(expected.size(), station.received.size());
    EXPECT_TRUE(expected == station.received);
    EXPECT_EQ(0, station.wait());
}

TEST_F(StationHost, RequestSendsTheParts)
{
    ScratchDir direct_out;
    const auto direct_run =
        run_program(TORVEN_PROGRAM, {"readme.txt"}, {{"SERVINDIR", offer.path}, {"SERVOUTDIR", direct_out.path}});
    const std::string read_line = "//E //Read  README.7PL\r\n";
    ASSERT_TRUE(direct_run.output.ends_with(read_line));
    const std::string expected = direct_run.output.substr(0, direct_run.output.size() - read_line.size())
                                 + read_file(direct_out.path + "/readme.7pl");

    RemoteStation station(command({"request", "torven"}), environment());
    station.send("readme.txt\r");
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(expected, station.received);
    EXPECT_EQ(0, station.wait());
    EXPECT_TRUE(list_directory(out.path).empty());
}

TEST_F(StationHost, OverlongRequestIsRefusedAndNothingRuns)
{
    RemoteStation station(command({"request", "torven"}), environment());
    station.send(std::string(300, 'A') + "\r");
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ("*** Line refused: longer than 255 bytes.\r\n", station.received);
    EXPECT_EQ(0, station.wait());
}

TEST_F(StationHost, RunTakesAnEmptyArgumentAsNone)
{
    RemoteStation usage(command({"run", "--line-end", "lf", "torven", ""}), environment());
    ASSERT_TRUE(usage.read_to_end());
    std::string expected = direct(TORVEN_PROGRAM, {});
    for (std::size_t cr; (cr = expected.find("\r\n")) != std::string::npos;) {
        expected.erase(cr, 1);
    }
    EXPECT_EQ(expected, usage.received);
    EXPECT_EQ(0, usage.wait());
}

TEST_F(StationHost, OperatorFaultsGoToTheLogAndTheRemoteSeesOneLine)
{
    Environment broken = environment();
    broken["SERVOUTDIR"] = out.path + "/missing";
    RemoteStation station(command({"session"}), broken);
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ("*** Sorry, this station cannot serve files now.\r\n", station.received);
    EXPECT_EQ(1, station.wait());
    EXPECT_NE(std::string::npos, read_file(log_path()).find(out.path + "/missing: No such file or directory"));
}

// The system's own reasons reach the operator in its words: in the log, or on standard error
// where the log itself cannot be opened.
TEST_F(StationHost, TheSystemsReasonsReachTheOperatorInWords)
{
    ScratchDir empty;
    ScratchDir broken;
    write_file(broken.path + "/torven", "not a program\n");
    ::chmod((broken.path + "/torven").c_str(), 0755);
    write_file(logs.path + "/plain", "");
    struct Case {
        const char* what;
        std::vector<std::string> words;
        std::string servindir;
        std::string said;
        bool on_standard_error = false;
    };
    const std::vector<Case> cases = {
        {"no program",
         {"run", "--programs", empty.path, "torven", "X"},
         offer.path,
         "cannot start " + empty.path + "/torven: No such file or directory"},
        {"no program the system can run",
         {"run", "--programs", broken.path, "torven", "X"},
         offer.path,
         "cannot start " + broken.path + "/torven: Exec format error"},
        {"a log that is a directory",
         {"session", "--log", logs.path},
         offer.path,
         "cannot open the log file " + logs.path + ": Is a directory",
         true},
        {"no --info file",
         {"session", "--info", logs.path + "/none"},
         offer.path,
         "cannot read the --info file " + logs.path + "/none: No such file or directory"},
        {"an offer that is no directory",
         {"session"},
         logs.path + "/plain",
         "offer directory " + logs.path + "/plain cannot be read: Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(log_path(), "");
        Environment setting = environment();
        setting["SERVINDIR"] = c.servindir;
        const auto words = command(c.words);
        const auto result = run_program(words.front(), {words.begin() + 1, words.end()}, setting);
        const std::string said = c.on_standard_error ? result.error : read_file(log_path());
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
    }
}

// A bad setting (as in the settings file a socket unit reads) reaches the remote waiting on the
// connection as one line, not as a reset, in the line end asked for where that was good.
TEST_F(StationHost, ABadSettingGivesTheRemoteOneLine)
{
    for (const auto& [words, line_end] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"session", "--line-end", "crx"}, "\r\n"},
             {{"session", "--line-end", "cr", "--info", "/nonexistent"}, "\r"}}) {
        RemoteStation station(command(words), environment());
        station.send("//DIR\r");
        ASSERT_TRUE(station.read_to_end());
        EXPECT_EQ(1, station.wait());
        // (Standard error is the connection too here, as an AX.25 daemon hands it over.)
        EXPECT_TRUE(station.received.ends_with("\n*** Sorry, this station cannot serve files now." + line_end))
            << station.received;
    }
}

TEST_F(StationHost, BadCommandLineExitsWithOne)
{
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"bogus"}, {"run", "cat"}, {"session", "--line-end", "crcr"}, {"session", "--idle", "0"}}) {
        const auto result = run_program(STATION_HOST_PROGRAM, words, environment());
        EXPECT_EQ(1, result.exit_code) << words.front();
    }
    EXPECT_EQ(1, run_program(STATION_HOST_PROGRAM, {"session"}, {{"SERVINDIR", offer.path}}).exit_code);
    const auto unknown = run_program(STATION_HOST_PROGRAM, {"session", "--colour", "red"}, environment());
    EXPECT_EQ(1, unknown.exit_code);
    EXPECT_TRUE(unknown.error.starts_with("station-host: unknown option --colour\nusage: station-host session"))
        << unknown.error;
    EXPECT_NE(std::string::npos, unknown.error.find("The options come before PROGRAM"));
}

// --help and --version answer on standard output and exit 0, before anything else is asked of
// the environment.
TEST_F(StationHost, HelpAndVersionAnswerOnStandardOutput)
{
    const auto help = run_program(STATION_HOST_PROGRAM, {"--help"}, {});
    EXPECT_EQ(0, help.exit_code);
    EXPECT_TRUE(help.output.starts_with("usage: station-host session [OPTIONS]\n")) << help.output;
    EXPECT_NE(std::string::npos, help.output.find("\n  --idle SECONDS "));
    EXPECT_EQ("", help.error);
    const auto version = run_program(STATION_HOST_PROGRAM, {"session", "--version"}, {});
    EXPECT_EQ(0, version.exit_code);
    EXPECT_EQ("station-host 1.0.0\n", version.output);
    EXPECT_EQ("", version.error);
}

} // namespace
} // namespace station_host_e2e
