#include "stationhost/session.h"

#include "stationhost/line_reader.h"

#include "platform/fake/fake_directory.h"
#include "platform/fake/fake_link.h"
#include "platform/fake/fake_programs.h"
#include "platform/fake/fake_session_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace stationhost {
namespace {

// serve_session sends this before it reads the first line; the request and run modes do not send
// it. The call is the one SetUp puts in options, so the two must change together.
const std::string greeting = "DB0ABC station host: //Help lists the commands.\r\n";

// A script of a program that prints `output` and ends as `end` says.
platform::FakeProgramRunner::Script
printing(std::string output, platform::ProgramEnd end = platform::ProgramEnd::exited, std::string errors = "")
{
    platform::FakeProgramRunner::Script script;
    // A program that exited gets exit code 0, other ends get -1. A test that wants a program to
    // exit with a failure overwrites outcome.exit_code afterwards.
    script.outcome = {end, end == platform::ProgramEnd::exited ? 0 : -1};
    script.output = std::move(output);
    script.errors = std::move(errors);
    return script;
}

struct Session : ::testing::Test {
    void SetUp() override
    {
        // The mode, the offered programs and the remote's call stay at the defaults of Options: a
        // command session, all three programs on offer, and an empty call, which the log and qth
        // show as "-".
        options.call = "DB0ABC";
        settings = {"/offer", "/out", "/usr/bin", std::nullopt, "1.0.0"};
        // Lets the files named in a script's `writes` land in the session directory, where the
        // relay and //Read look for them.
        programs.space = &space;
        // The relay does not pass on the "//E //Read" line but sends the part it names in its
        // place, so the remote gets "title" and then "part". The part is written as test.7pl and
        // asked for as TEST.7PL: the lookup ignores case.
        programs.scripts["/usr/bin/torven"] = printing("title\r\n//E //Read  TEST.7PL\r\n");
        programs.scripts["/usr/bin/torven"].writes = {{"test.7pl", "part\r\n"}};
        programs.scripts["/usr/bin/qth"] = printing("report\r\n");
        programs.scripts["/usr/bin/lismet"] = printing("list\r\n");
    }
    int serve_with(std::vector<std::string> pieces)
    {
        // Replaces what an earlier call left unread. A piece is what one receive hands over and
        // may hold several lines; after the last piece the link answers with `after_last`.
        link.incoming.assign(pieces.begin(), pieces.end());
        return serve(options, settings, {link, programs, space, log, directories});
    }
    // at() throws when there was no such call, so a program that did not run fails the test
    // instead of being read past the end.
    std::vector<std::string> arguments(std::size_t call) const { return programs.calls.at(call).arguments; }

    Options options;
    Settings settings;
    platform::FakeLink link;
    platform::FakeProgramRunner programs;
    platform::FakeSessionSpace space;
    platform::MemoryLog log;
    platform::FakeDirectorySearch directories;
};

TEST_F(Session, ProgramsRunInTheSessionDirectoryWhichGoesAtTheEnd)
{
    EXPECT_EQ(0, serve_with({"//RUN TORVEN test.txt\r", "//Q\r"}));
    EXPECT_EQ(greeting + "title\r\npart\r\n73 de DB0ABC, goodbye.\r\n", link.sent);
    ASSERT_EQ(1u, programs.calls.size());
    EXPECT_EQ("/usr/bin/torven", programs.calls[0].path);
    EXPECT_EQ(std::vector<std::string>{"test.txt"}, arguments(0));
    EXPECT_TRUE(programs.calls[0].in_session_directory);
    // No QTH entry, because options.qth is unset. The order is fixed by program_environment.
    EXPECT_EQ((std::vector<std::string>{"SERVINDIR=/offer", "SERVOUTDIR=.", "PATH=/usr/bin:/bin", "LC_ALL=C"}),
              programs.calls[0].environment);
    EXPECT_EQ(program_time_limit_s, programs.calls[0].time_limit_s);
    // serve removes the session directory before it returns.
    EXPECT_TRUE(space.directories.empty());
    ASSERT_EQ(2u, log.lines.size());
    // 13 bytes are "title" and "part" with their line ends, 7 + 6. The comparison stops before the
    // seconds, which differ from run to run.
    EXPECT_TRUE(log.lines[0].starts_with("remote=- command=\"//RUN TORVEN test.txt\" exit=0 parts=1 bytes=13 "))
        << log.lines[0];
}

// The log names the remote by its call, and where none was given by the address it came from.
TEST_F(Session, TheLogNamesTheRemoteByItsCallElseByItsAddress)
{
    settings.peer = "127.0.0.1:45678";
    serve_with({"//E x\r"});
    EXPECT_TRUE(log.lines.at(0).starts_with("remote=127.0.0.1:45678 command=")) << log.lines.at(0);
    options.remote = "DL1XYZ";
    serve_with({"//E x\r"});
    EXPECT_TRUE(log.lines.at(1).starts_with("remote=DL1XYZ command=")) << log.lines.at(1);
}

TEST_F(Session, TheHostsOwnCommandsAnswerWithoutAProgram)
{
    settings.info_text = "Station in JN48KP.\nOffer updated weekly.\n";
    // Four commands in one piece: next_line hands out the lines already read before it asks the
    // link for more. The blanks around "a b" are trimmed, the one inside stays.
    serve_with({"//I\r//CUT\r//E  a b \r//VER\r"});
    EXPECT_EQ(
        greeting
            + "Station in JN48KP.\r\nOffer updated weekly.\r\n*** No transfer to cut.\r\na b\r\nstation-host 1.0.0\r\n",
        link.sent);
    // Whatever its line ends, the text goes out in the link's, and its last line is ended.
    settings.info_text = "Station in JN48KP.\r\nOffer updated weekly.\rAsk DB0ABC";
    link.sent.clear();
    serve_with({"//I\r//VER\r"});
    EXPECT_EQ(greeting + "Station in JN48KP.\r\nOffer updated weekly.\r\nAsk DB0ABC\r\nstation-host 1.0.0\r\n",
              link.sent);
    settings.info_text.reset();
    link.sent.clear();
    serve_with({"//Info\r"});
    EXPECT_EQ(greeting + "*** No station information here.\r\n", link.sent);
    EXPECT_TRUE(programs.calls.empty());
}

TEST_F(Session, QthGetsTheWordsThenTheRemoteTheStationAndRemote)
{
    options.qth = "JN48KP";
    // The double blank must not give an empty word: words_of skips runs of blanks.
    serve_with({"//RUN QTH 8 east  48 north\r"});
    EXPECT_EQ((std::vector<std::string>{"8", "east", "48", "north", "-", "DB0ABC", "REMOTE"}), arguments(0));
    // QTH comes third, after SERVINDIR and SERVOUTDIR, whenever it is set.
    EXPECT_EQ("QTH=JN48KP", programs.calls[0].environment[2]);
    options.remote = "DL1XYZ";
    serve_with({"//RUN QTH JO62QM\r"});
    EXPECT_EQ((std::vector<std::string>{"JO62QM", "DL1XYZ", "DB0ABC", "REMOTE"}), arguments(1));
}

TEST_F(Session, OnlyOfferedProgramsRun)
{
    // Indexed by Tool, so this leaves lismet alone on offer. SH is no tool at all and gets the
    // same answer as a tool that is not offered.
    options.offered = {false, true, false};
    serve_with({"//RUN TORVEN x\r", "//RUN QTH JN48KP\r", "//RUN SH -c id\r", "//DIR\r", "//DIR *.TXT\r"});
    const std::string refused = "*** No such program here; //Help lists the commands.\r\n";
    EXPECT_EQ(greeting + refused + refused + refused + "list\r\nlist\r\n", link.sent);
    ASSERT_EQ(2u, programs.calls.size());
    EXPECT_EQ(std::vector<std::string>{"*.*"}, arguments(0));
    EXPECT_EQ(std::vector<std::string>{"*.TXT"}, arguments(1));
}

TEST_F(Session, AProgramsLastLineWithoutAnEndIsEndedBeforeTheNextAnswer)
{
    programs.scripts["/usr/bin/torven"] = printing("title\r\nSRI, not found!\r\nUse //RUN LISMET ");
    serve_with({"//RUN TORVEN x\r", "//E next\r"});
    EXPECT_EQ(greeting + "title\r\nSRI, not found!\r\nUse //RUN LISMET \r\nnext\r\n", link.sent);
    // A request ends with the program's output as it is.
    options.mode = Mode::request;
    // Outside session mode run_tool does not end the open line, so no line end is added after the
    // blank.
    options.program = Tool::torven;
    link.sent.clear();
    serve_with({"x\r"});
    EXPECT_EQ("title\r\nSRI, not found!\r\nUse //RUN LISMET ", link.sent);
}

TEST_F(Session, ProgramFaultsGiveTheRemoteOneLineAndTheLogTheRest)
{
    // Without a script the fake cannot start the program, which takes run_program down its error
    // path.
    programs.scripts.erase("/usr/bin/lismet");
    programs.scripts["/usr/bin/torven"] = printing("title\r\n", platform::ProgramEnd::over_time, "first\nsecond\n");
    serve_with({"//DIR\r", "//RUN TORVEN x\r"});
    EXPECT_EQ(greeting
                  + "*** Sorry, LISMET cannot be started now.\r\n"
                    "title\r\n*** TORVEN ran longer than 60 s and was ended.\r\n",
              link.sent);
    EXPECT_EQ("cannot start /usr/bin/lismet: No such file or directory", log.lines[0]);
    EXPECT_EQ("torven: first", log.lines[2]);
    EXPECT_EQ("torven: second", log.lines[3]);
}

TEST_F(Session, AStopSignalWhileAProgramRunsEndsTheSessionTidily)
{
    programs.scripts["/usr/bin/torven"] = printing("", platform::ProgramEnd::stopped);
    // //Echo is already in the reader when the stop comes. It goes unanswered because run_tool
    // sets `over`, which ends the loop in serve_session, and the exit code is still 0.
    EXPECT_EQ(0, serve_with({"//RUN TORVEN x\r//Echo never\r"}));
    EXPECT_EQ(greeting, link.sent);
    EXPECT_TRUE(space.directories.empty());
}

TEST_F(Session, IdleTimeoutEndsTheSessionWithOneLine)
{
    options.idle_s = 1;
    // A timeout from the link does not end the session by itself: next_line works out the time
    // left again and gives up once the deadline has passed.
    link.after_last = platform::LinkStatus::timeout;
    serve_with({"//E hi\r"});
    EXPECT_EQ(greeting + "hi\r\n*** No input for 1 s: session ended.\r\n", link.sent);
    ASSERT_FALSE(link.receive_timeouts.empty());
    // The first wait is what is left of the 1000 ms counted from the start of serve. The lower
    // bound leaves 100 ms for the work before it.
    EXPECT_LE(link.receive_timeouts[0], 1000);
    EXPECT_GT(link.receive_timeouts[0], 900);
}

// Output still going out to the remote holds off the idle limit: it counts from the last of
// it that the link took.
TEST_F(Session, TheIdleLimitCountsFromTheLastOutputTheLinkTook)
{
    options.idle_s = 1;
    link.after_last = platform::LinkStatus::timeout;
    // Puts the link's last acceptance 500 ms ahead. With the limit of 1 s the deadline is then
    // 1500 ms from now, later than the 1000 ms or so counted from the last command, and next_line
    // takes the later of the two.
    link.taken = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    const auto start = std::chrono::steady_clock::now();
    serve_with({"//E hi\r"});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(link.sent.ends_with("*** No input for 1 s: session ended.\r\n"));
}

TEST_F(Session, RequestTakesTheFirstLineAsOneArgumentAfterTheFixedOnes)
{
    options.mode = Mode::request;
    options.program = Tool::lismet;
    options.arguments = {"fixed"};
    // The leading blank and the semicolon reach the program untouched, since lismet's request is
    // not split into words. The second line is not run as a request: serve_request takes one line.
    serve_with({" *.* ;ls\r", "typed ahead\r"});
    EXPECT_EQ((std::vector<std::string>{"fixed", " *.* ;ls"}), arguments(0));
    EXPECT_EQ("list\r\n", link.sent);
    // A remote that closes without a line gets the usage, as after an empty line.
    serve_with({});
    EXPECT_EQ(std::vector<std::string>{"fixed"}, arguments(1));
}

TEST_F(Session, RunDropsEmptyArgumentsAndRefusesControlCharacters)
{
    options.mode = Mode::run;
    options.arguments = {"", "test.bin", ""};
    serve_with({});
    EXPECT_EQ(std::vector<std::string>{"test.bin"}, arguments(0));
    // One bad argument refuses the whole run before a program starts, so the count of calls stays
    // at the one made above.
    options.arguments = {"a\x1b"};
    serve_with({});
    EXPECT_EQ(1u, programs.calls.size());
    EXPECT_TRUE(link.sent.ends_with("*** Line refused: it holds a control character.\r\n"));
}

// A node's argument may be as long as a line: 255 bytes run, 256 are refused.
TEST_F(Session, RunTakesAnArgumentAsLongAsALine)
{
    options.mode = Mode::run;
    options.arguments = {std::string(line_length_max, 'A')};
    serve_with({});
    ASSERT_EQ(1u, programs.calls.size());
    EXPECT_EQ(options.arguments, arguments(0));
    options.arguments = {std::string(line_length_max + 1, 'A')};
    link.sent.clear();
    serve_with({});
    EXPECT_EQ(1u, programs.calls.size());
    EXPECT_EQ("*** Line refused: longer than 255 bytes.\r\n", link.sent);
}

TEST_F(Session, DirectoriesThatAllowNoSessionAreOperatorFaults)
{
    space.unreadable.insert("/offer");
    EXPECT_EQ(1, serve_with({"//DIR\r"}));
    EXPECT_EQ("*** Sorry, this station cannot serve files now.\r\n", link.sent);
    EXPECT_EQ("offer directory /offer cannot be read: Permission denied", log.lines.at(0));
    space.unreadable.clear();
    // The offer directory is checked before the session directory is made, so /offer has to be
    // readable again for this fault to show.
    space.refuse_create.insert("/out");
    link.sent.clear();
    EXPECT_EQ(1, serve_with({"//DIR\r"}));
    EXPECT_EQ("*** Sorry, this station cannot serve files now.\r\n", link.sent);
    EXPECT_EQ("cannot make a session directory under /out: Permission denied", log.lines.at(1));
    // /out is still in refuse_create, yet the unsafe answer comes first. serve words that kind of
    // error differently in the log, while the remote sees the same line.
    space.unsafe.insert("/out");
    link.sent.clear();
    EXPECT_EQ(1, serve_with({"//DIR\r"}));
    EXPECT_EQ("*** Sorry, this station cannot serve files now.\r\n", link.sent);
    EXPECT_EQ("refused: SERVOUTDIR /out: others may write it and it has no sticky bit", log.lines.at(2));
    EXPECT_TRUE(programs.calls.empty());
}

TEST_F(Session, TheDirectoriesOfEndedSessionsAreSweptAndLogged)
{
    space.ended_sessions = {"/out/session-old"};
    // A part left by another session must not answer this session's //Read, though its name
    // matches.
    space.directories["/out/session-old"]["test.7pl"] = "stale\r\n";
    serve_with({"//R TEST.7PL\r"});
    EXPECT_EQ(greeting + "*** TEST.7PL: no such part file\r\n", link.sent);
    EXPECT_EQ("removed the directory of an ended session: /out/session-old", log.lines.at(0));
}

// What a program that failed left is removed, so //Read finds none of it; what earlier
// requests left stays.
TEST_F(Session, WhatAFailedProgramLeftIsNotSentAgain)
{
    // lismet stands in for an earlier request that left a part; torven then fails half-way.
    programs.scripts["/usr/bin/lismet"].writes = {{"old.7pl", "old\r\n"}};
    auto failing = printing("\aWrite error. Break.\r\n");
    // A nonzero exit code is enough for run_program to remove the new files. old.7pl survives
    // because note_files ran again before torven, when that part was already there.
    failing.outcome.exit_code = 1;
    failing.writes = {{"big.p01", "one\r\n"}};
    programs.scripts["/usr/bin/torven"] = failing;
    serve_with({"//DIR\r//RUN TORVEN big.bin\r//R BIG.P01\r//R OLD.7PL\r"});
    EXPECT_EQ(greeting + "list\r\n\aWrite error. Break.\r\n*** BIG.P01: no such part file\r\nold\r\n", link.sent);
}

// What torven makes of TEST.BIN: three chained parts, and the line that starts the first.
platform::FakeProgramRunner::Script test_bin_parts()
{
    auto script = printing("title\r\n3 Part(s) of TEST prepared for transmit!\r\n//E //Read  TEST.P01\r\n");
    // The first two parts end with the line that asks for the next. //RUN follows this chain;
    // //Read sends its part without that line and stops.
    script.writes = {{"test.p01", "one\r\n\r\n//E //Read TEST.P02\r\n"},
                     {"test.p02", "two\r\n\r\n//E //Read TEST.P03\r\n"},
                     {"test.p03", "three\r\n"}};
    return script;
}

// A part the remote found damaged in the capture of an earlier session: //Read on a new
// connection has torven make the parts of the offered file, and sends that part alone.
TEST_F(Session, APartNotMadeHereIsMadeFromTheOfferedFileAndSentAlone)
{
    programs.scripts["/usr/bin/torven"] = test_bin_parts();
    // TESTING.BIN only begins like TEST and must not count as a second file of that base, which
    // would make //Read refuse.
    directories.directories["/offer"] = {"README.TXT", "test.bin", "TESTING.BIN"};
    serve_with({"//R TEST.P02\r", "//read test.p03\r", "//Q\r"});
    EXPECT_EQ(greeting + "two\r\n\r\nthree\r\n73 de DB0ABC, goodbye.\r\n", link.sent);
    // Once, with the name the search found, in the session directory; the later //Read uses
    // the parts made.
    ASSERT_EQ(1u, programs.calls.size());
    EXPECT_EQ(std::vector<std::string>{"TEST.BIN"}, arguments(0));
    EXPECT_TRUE(programs.calls[0].in_session_directory);
    EXPECT_EQ(std::vector<std::string>{"/offer"}, directories.listed);
    // Three lines torven printed, which go to the log and not to the remote, then the records of
    // the three commands.
    ASSERT_EQ(6u, log.lines.size());
    EXPECT_EQ("torven printed: title", log.lines[0]);
    EXPECT_EQ("torven printed: //E //Read  TEST.P01", log.lines[2]);
    // Exit 0 is that of the torven run made for this //Read. The 7 bytes are "two" with its line
    // end, 5, and the empty line, 2. The next record shows "exit=-", as no program ran for it.
    EXPECT_TRUE(log.lines[3].starts_with("remote=- command=\"//R TEST.P02\" exit=0 parts=1 bytes=7 ")) << log.lines[3];
    EXPECT_TRUE(log.lines[4].starts_with("remote=- command=\"//read test.p03\" exit=- parts=1 bytes=7 "))
        << log.lines[4];
}

TEST_F(Session, APartIsMadeOnlyFromTheOneOfferedFileItNames)
{
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> offer;
        std::string answer;
        // Whether the offer directory was listed. Names that cannot be a part of an offered file
        // are turned away before the search.
        bool searched;
    };
    const std::string none = "*** TEST.P02: no such part file\r\n";
    const Case cases[] = {
        {"two files share the base",
         "//R TEST.P02",
         {"TEST.BIN", "test.txt"},
         "*** TEST.P02: more than one file is named TEST; //RUN TORVEN the file you want first\r\n",
         true},
        {"no file has the base", "//R TEST.P02", {"TESTING.BIN", "README.TXT"}, none, true},
        {"a wildcard", "//R TES?.P02", {"TEST.BIN"}, "*** TES?.P02: no such part file\r\n", false},
        {"no part's name", "//R TEST.BIN", {"TEST.BIN"}, "*** TEST.BIN: no such part file\r\n", false},
        {"a base with a dot", "//R TEST.BIN.P02", {"TEST.BIN"}, "*** TEST.BIN.P02: no such part file\r\n", false},
        {"a path", "//R ../TEST.P02", {"TEST.BIN"}, "*** ../TEST.P02: no such part file\r\n", false},
    };
    programs.scripts["/usr/bin/torven"] = test_bin_parts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        directories.directories["/offer"] = c.offer;
        directories.listed.clear();
        link.sent.clear();
        serve_with({c.line + "\r"});
        EXPECT_EQ(greeting + c.answer, link.sent);
        EXPECT_EQ(c.searched, !directories.listed.empty());
        // Holds for the shared base too: make_parts returns before it runs torven when it finds
        // more than one file.
        EXPECT_TRUE(programs.calls.empty());
    }
    // An offer directory that cannot be read is the operator's to know; the remote finds no part.
    directories.directories.erase("/offer");
    link.sent.clear();
    serve_with({"//R TEST.P02\r"});
    EXPECT_EQ(greeting + none, link.sent);
    // Searched for instead of indexed, because the log also holds the lines of the connections
    // served in the loop.
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                        "offer directory /offer cannot be read: No such file or directory"),
              log.lines.end());
    // Without torven on offer nothing is looked for.
    options.offered = {false, true, true};
    directories.directories["/offer"] = {"TEST.BIN"};
    directories.listed.clear();
    link.sent.clear();
    serve_with({"//R TEST.P02\r"});
    EXPECT_EQ(greeting + none, link.sent);
    EXPECT_TRUE(directories.listed.empty());
    EXPECT_TRUE(programs.calls.empty());
}

// A part beyond the file's parts, or parts torven could not make, are not there; the file is
// not made again for each part asked, and what a failed run left is never sent.
TEST_F(Session, APartThatCouldNotBeMadeIsNotThere)
{
    directories.directories["/offer"] = {"TEST.BIN"};
    auto failing = test_bin_parts();
    failing.outcome.exit_code = 1;
    programs.scripts["/usr/bin/torven"] = failing;
    serve_with({"//R TEST.P01\r//R TEST.P01\r//r test.p02\r"});
    const std::string none = "*** TEST.P01: no such part file\r\n";
    EXPECT_EQ(greeting + none + none + "*** TEST.P02: no such part file\r\n", link.sent);
    // A file that gave no parts is not tried again in the session (each run may fill the disk
    // anew), and the log says so once.
    EXPECT_EQ(1u, programs.calls.size());
    EXPECT_EQ(1, std::count(log.lines.begin(), log.lines.end(),
                            "torven made no parts of TEST: not tried again in this session"));
    EXPECT_TRUE(log.lines.back().starts_with("remote=- command=\"//r test.p02\" exit=- parts=0 ")) << log.lines.back();

    programs.scripts["/usr/bin/torven"] = test_bin_parts();
    programs.calls.clear();
    link.sent.clear();
    serve_with({"//R TEST.P05\r//R TEST.P06\r//R TEST.7PL\r//R TEST.P01\r"});
    EXPECT_EQ(greeting
                  + "*** TEST.P05: no such part file\r\n*** TEST.P06: no such part file\r\n"
                    "*** TEST.7PL: no such part file\r\none\r\n\r\n",
              link.sent);
    EXPECT_EQ(1u, programs.calls.size());

    // Parts this session made answer as they are, whatever the offer holds.
    programs.calls.clear();
    directories.listed.clear();
    link.sent.clear();
    serve_with({"//RUN TORVEN test.bin\r//R TEST.P07\r"});
    EXPECT_TRUE(link.sent.ends_with("three\r\n*** TEST.P07: no such part file\r\n")) << link.sent;
    EXPECT_EQ(1u, programs.calls.size());
    EXPECT_TRUE(directories.listed.empty());
}

// What a session's directory holds is bounded: once the parts made fill --session-space, no
// program runs, for //RUN or for //Read, and the remote is told so in one line each time.
TEST_F(Session, ASessionDirectoryThatHoldsItsSpaceRunsNoMoreProgram)
{
    options.session_space_mib = 1;
    programs.scripts["/usr/bin/torven"].writes = {{"big.p01", std::string(600 << 10, 'x')}};
    programs.scripts["/usr/bin/qth"].writes = {{"big.p02", std::string(500 << 10, 'x')}};
    directories.directories["/offer"] = {"TEST.BIN"};
    serve_with({"//RUN TORVEN a\r//RUN QTH JN48KP\r//RUN TORVEN b\r//R TEST.P01\r//DIR\r//Q\r"});
    const std::string refused = "*** This session holds all the parts it may; //Quit and connect again for more.\r\n";
    EXPECT_EQ(greeting + "title\r\n*** TEST.7PL: no such part file\r\nreport\r\n" + refused + refused + refused
                  + "73 de DB0ABC, goodbye.\r\n",
              link.sent);
    EXPECT_EQ(2u, programs.calls.size());
    EXPECT_NE(log.lines.end(), std::find(log.lines.begin(), log.lines.end(),
                                         "the session directory holds 1126400 bytes, the --session-space of 1 MiB: "
                                         "TORVEN not started"));
}

} // namespace
} // namespace stationhost
