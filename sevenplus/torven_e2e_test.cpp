// Runs the built torven over real offer and output directories and compares its output
// and the part files it writes byte for byte.
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::finish_program;
using test_support::list_directory;
using test_support::read_file;
using test_support::run_program;
using test_support::start_program;
using test_support::stop_when;
using test_support::write_file;

using Names = std::vector<std::string>;

// Leads the output of each run, so the expected texts below add just what follows it.
const std::string title_line = "DO-7REZO-Razeze  Version: 1.0 (04.11.92)  \r\n";
// The date word is (2024 - 1980) << 9 | 5 << 5 | 1 = 58A1. The time word is 12 << 11 | 34 << 5 |
// 28 = 645C, as DOS counts seconds in steps of two and 56 becomes 28.
constexpr std::time_t may_day_2024 = 1'714'566'896; // 2024-05-01 12:34:56 UTC, DOS 58A1 645C

// Bytes that can be rebuilt from their length alone. Each step adds 7, and every 251st byte adds
// one more, so the data does not simply repeat after 256 bytes: byte 250 is D6 and byte 251 is DE,
// not DD.
std::string pattern_bytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// A scratch root holding the offer directory, the output directory and a file outside both.
class Torven : public ::testing::Test {
protected:
    // OUTSIDE.TXT really exists one level above the offer directory, so a refused "../OUTSIDE.TXT"
    // is refused for its path and not because there is nothing to find.
    void SetUp() override
    {
        ASSERT_TRUE(test_support::make_directory(offer));
        ASSERT_TRUE(test_support::make_directory(out));
        write_file(root.path + "/OUTSIDE.TXT", "outside");
    }
    // The modification time is set because it ends up in the last line of the last part; without a
    // fixed one the expected bytes would change from run to run. A failed ASSERT here leaves this
    // helper, not the calling test.
    void offered(const std::string& name, const std::string& bytes, std::time_t mtime = may_day_2024)
    {
        const std::string path = offer + "/" + name;
        write_file(path, bytes);
        ASSERT_TRUE(test_support::set_modified(path, mtime));
    }
    // TZ is fixed because a DOS timestamp is local time: in another zone 12:34:56 UTC would give a
    // different stamp.
    std::map<std::string, std::string> environment() const
    {
        return {{"SERVINDIR", offer}, {"SERVOUTDIR", out}, {"TZ", "UTC0"}};
    }
    test_support::ProgramResult torven(const std::vector<std::string>& args)
    {
        return run_program(TORVEN_PROGRAM, args, environment());
    }
    // Reads whatever the directory lists, hidden temporaries included, so comparing two of these
    // maps also shows that no temporary was left behind.
    std::map<std::string, std::string> part_files(const std::string& directory) const
    {
        std::map<std::string, std::string> files;
        for (const auto& name : list_directory(directory)) {
            files[name] = read_file(directory + "/" + name);
        }
        return files;
    }
    std::map<std::string, std::string> part_files() const { return part_files(out); }
    // Removes hidden temporaries as well as parts, so that counts and comparisons made afterwards
    // concern the next run alone.
    void empty_out() const
    {
        for (const auto& name : list_directory(out)) {
            std::filesystem::remove(out + "/" + name);
        }
    }
    // Hidden temporaries and part files under their names, as seen in the output directory.
    struct Seen {
        std::size_t hidden = 0;
        std::size_t placed = 0;
    };
    // Both counts come from a single listing, so they describe the same moment and add up to the
    // number of names.
    Seen seen() const
    {
        const auto names = list_directory(out);
        const auto hidden = static_cast<std::size_t>(
            std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.front() == '.'; }));
        return {hidden, names.size() - hidden};
    }

    // A run of `program` (torven, or what starts it) stopped while it writes a temporary, with
    // at least `placed_before` parts under their names; none when no run was caught there. A run
    // that is past that point before the test looks (a busy machine) is run again.
    static constexpr int catch_attempts = 50;
    // The program returned is still stopped: the caller has to continue it and then finish it. The
    // output directory is emptied before each attempt, so `placed_before` counts the parts of this
    // run and not those of an earlier one.
    std::optional<test_support::RunningProgram>
    caught_writing(const std::string& program, const std::vector<std::string>& args, std::size_t placed_before)
    {
        for (int attempt = 0; attempt < catch_attempts; ++attempt) {
            empty_out();
            auto running = start_program(program, args, environment());
            if (stop_when(running, [&] {
                    // Exactly one hidden name means that a temporary exists but has not yet been
                    // given its part name.
                    const auto now = seen();
                    return now.hidden == 1 && now.placed >= placed_before;
                })) {
                return running;
            }
            // The missed run must have ended before the next attempt empties the directory, or it
            // could still place parts there and spoil the count.
            finish_program(running);
        }
        return std::nullopt;
    }

    // Declared first because `offer` and `out` are built from its path, and members are
    // initialised in the order of their declaration.
    test_support::ScratchDir root;
    std::string offer = root.path + "/offer";
    std::string out = root.path + "/out";
};

TEST_F(Torven, ServesAFileWhoseNameMatchesIgnoringCase)
{
    // The text is 15 bytes long, which the header of the expected part shows as 0000015. The stamp
    // 58A1645C in its last line is the default time set by offered().
    offered("File.Txt", "73 de station\r\n");
    const std::string expected_part =
        " go_7+. 001 of 001 FILE.TXT     0000015 0040 001 (7PLUS v2.0) \xB0\xB1\xB2\xDB\xCEij\r\n"
        "T\xC5\xF1O\xF2@5L\xAA\x94^6\x8B\xE2\xE8\xEA!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!Zj!\xBA\xA0\r\n"
        " stop_7+. (FILE.7PL) [58A1645C]                               \xB0\xB1\xB2\xDB\x97T\x81\r\n";
    // The host name is File.Txt, and neither request spells it that way. Both must give the same
    // bytes, and the second run must replace file.7pl rather than add a file.
    for (const std::string request : {"file.txt", "FILE.TXT"}) {
        const auto result = torven({request});
        EXPECT_EQ(title_line
                      + "1 Part(s) of FILE prepared for transmit!\r\nStarting transmit ....\r\n"
                        "//E //Read  FILE.7PL\r\n",
                  result.output);
        EXPECT_EQ(0, result.exit_code);
        EXPECT_EQ((std::map<std::string, std::string>{{"file.7pl", expected_part}}), part_files()) << request;
    }
}

TEST_F(Torven, OnlyTheExactNameOfAnOrdinaryFileInTheOfferDirectoryIsServed)
{
    // These files tempt a loose lookup: FIL.TXT for the pattern fil?.txt, LONGNAME.TXT for a
    // nine-letter name cut to eight, FILE.TXT for the wildcards.
    offered("FILE.TXT", "file");
    offered("FIL.TXT", "fil");
    offered("LONGNAME.TXT", "long");
    offered(".hidden", "hidden");
    // A directory whose name looks like that of a file: a match by name alone would offer it.
    ASSERT_TRUE(test_support::make_directory(offer + "/SUBDIR.TXT"));
    ASSERT_TRUE(test_support::make_directory(offer + "/SUB"));
    offered("SUB/INNER.TXT", "inner");
    // Without symbolic links (Windows) TODIR.TXT is simply absent, and still not served.
    ASSERT_TRUE(test_support::make_symlink("SUBDIR.TXT", offer + "/TODIR.TXT") || !test_support::posix_host);

    const std::string outside = root.path + "/OUTSIDE.TXT";
    // `outside` goes in as a C string because the elements of a braced list in a range-for must
    // all have one type.
    for (const std::string request : {"*.*", "FILE.*", "fil?.txt", "../OUTSIDE.TXT", outside.c_str(), "SUB/INNER.TXT",
                                      "LONGNAME1.TXT", ".hidden", "SUBDIR.TXT", "TODIR.TXT", "ABSENT.TXT"}) {
        const auto result = torven({request});
        std::string shown = request;
        for (auto& c : shown) {
            // The cast to unsigned char is needed because std::toupper is undefined for negative
            // values other than EOF, and char may be signed.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(title_line + "SRI, no file named >>" + shown + "<< found!\r\nUse //RUN LISMET ", result.output);
        EXPECT_EQ(0, result.exit_code) << request;
    }
    // Checked once after all the requests: a part file written by any of them would still be here.
    EXPECT_EQ(Names{}, list_directory(out));
}

TEST_F(Torven, EveryExitCodeAndMessage)
{
    offered("FILE.TXT", "file");
    offered("EMPTY.TXT", "");
    // A row names its whole environment, so that a variable can be absent and not just empty.
    // `error` is what the operator sees and is empty unless the row says otherwise.
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> args;
        int exit_code;
        std::string output;
        std::string error = "";
    };
    // Covers the exit codes: 0 for a served file and also for a request not found, 1 for an output
    // directory that is missing or unusable, 2 for no offer directory or an empty file. The row
    // that serves a file has to stay last, because the output directory is not emptied between
    // rows and the refusals expect to find it empty.
    const Case cases[] = {
        {{{"SERVINDIR", offer}},
         {"FILE.TXT"},
         1,
         "\aSERVOUTDIR is not set: there is no directory for the part files. Break.\r\n"},
        {{{"SERVINDIR", offer}, {"SERVOUTDIR", ""}},
         {"FILE.TXT"},
         1,
         "\aSERVOUTDIR is not set: there is no directory for the part files. Break.\r\n"},
        {{{"SERVINDIR", offer}, {"SERVOUTDIR", root.path + "/absent"}},
         {"FILE.TXT"},
         1,
         "\a'" + root.path + "/absent/file.7pl' can't be created. Break.\r\n",
         "torven: cannot write into the output directory '" + root.path + "/absent': No such file or directory\n"},
        {{{"SERVINDIR", root.path + "/absent"}, {"SERVOUTDIR", out}},
         {"FILE.TXT"},
         0,
         "SRI, no file named >>FILE.TXT<< found!\r\nUse //RUN LISMET ",
         "torven: cannot read the offer directory '" + root.path + "/absent': No such file or directory\n"},
        {{{"SERVOUTDIR", out}},
         {"FILE.TXT"},
         2,
         "\aSERVINDIR is not set: there is no offer directory to serve. Break.\r\n"},
        {{{"SERVINDIR", ""}, {"SERVOUTDIR", out}},
         {"FILE.TXT"},
         2,
         "\aSERVINDIR is not set: there is no offer directory to serve. Break.\r\n"},
        {environment(), {"EMPTY.TXT"}, 2, "\a'" + offer + "/EMPTY.TXT' is empty: there is nothing to send. Break.\r\n"},
        {environment(),
         {"file.txt"},
         0,
         "1 Part(s) of FILE prepared for transmit!\r\nStarting transmit ....\r\n//E //Read  FILE.7PL\r\n"},
    };
    for (const auto& c : cases) {
        const auto result = run_program(TORVEN_PROGRAM, c.args, c.environment);
        EXPECT_EQ(title_line + c.output, result.output);
        EXPECT_EQ(c.error, result.error);
        EXPECT_EQ(c.exit_code, result.exit_code) << c.output;
        // Ties the files to the message: file.7pl exists exactly when the output ends with the
        // line that announces it.
        EXPECT_EQ(c.output.ends_with("//E //Read  FILE.7PL\r\n") ? Names{"file.7pl"} : Names{}, list_directory(out))
            << c.output;
    }

    // Run with neither variable given: the usage needs no configuration and ends with 0.
    const auto usage = run_program(TORVEN_PROGRAM, {}, {});
    EXPECT_EQ(0, usage.exit_code);
    // After the title comes an empty line and then \xC9, the upper left corner of the box.
    EXPECT_TRUE(usage.output.starts_with(title_line + "\r\n\xC9")) << usage.output;
    EXPECT_TRUE(usage.output.ends_with("\r\nUSAGE: TORVEN FILENAME<.EXT>\r\n")) << usage.output;
}

TEST_F(Torven, DirectoriesItMayNotReadOrWriteAreRefusedWithTheReason)
{
    using std::filesystem::perms;
    // Three runs follow: one that must succeed, one with an output directory that cannot be
    // written, and one with an offer directory that cannot be listed.
    offered("FILE.TXT", "file");
    // As a station's own user runs it: to the superuser every directory is open.
    const auto open_to_all =
        perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
    // The program may run as another user, who must be able to pass through the scratch root to
    // reach the directories inside it.
    std::filesystem::permissions(root.path, open_to_all);
    std::filesystem::permissions(offer, open_to_all);
    std::filesystem::permissions(out, perms::all);
    // The run that must succeed comes first. It shows that this user can start the program and use
    // both directories, so the refusals below come from the permissions changed after it.
    const auto served = test_support::run_unprivileged(TORVEN_PROGRAM, {"FILE.TXT"}, environment());
    if (!served) {
        GTEST_SKIP() << "runs as an unprivileged user, and cannot here: " << test_support::unprivileged_unavailable();
    }
    ASSERT_EQ(0, served->exit_code) << served->output << served->error;
    // Clears the part of the successful run, so that the empty listing at the end speaks for the
    // refused ones.
    empty_out();

    const std::string unwritable = root.path + "/unwritable";
    ASSERT_TRUE(test_support::make_directory(unwritable));
    // Readable by all, writable by none: torven runs as the tests' own user where that is no
    // superuser, and as nobody where it is.
    std::filesystem::permissions(unwritable, open_to_all & ~perms::owner_write);
    // The local variable hides the method of the same name, hence this->.
    auto environment = this->environment();
    environment["SERVOUTDIR"] = unwritable;
    const auto refused = test_support::run_unprivileged(TORVEN_PROGRAM, {"FILE.TXT"}, environment);
    ASSERT_TRUE(refused);
    EXPECT_EQ(title_line + "\a'" + unwritable + "/file.7pl' can't be created. Break.\r\n", refused->output);
    EXPECT_EQ("torven: cannot write into the output directory '" + unwritable + "': Permission denied\n",
              refused->error);
    EXPECT_EQ(1, refused->exit_code);

    // Execute without read lets a file be opened by its known name but does not let the directory
    // be listed. The lookup works by listing, so it fails although FILE.TXT itself could be
    // reached.
    std::filesystem::permissions(offer, perms::owner_exec | perms::group_exec | perms::others_exec);
    const auto unread = test_support::run_unprivileged(TORVEN_PROGRAM, {"FILE.TXT"}, this->environment());
    // Given back before the checks: an assertion that ends the test must not leave behind a
    // directory its owner cannot list.
    std::filesystem::permissions(offer, perms::owner_all);
    ASSERT_TRUE(unread);
    EXPECT_EQ(title_line + "SRI, no file named >>FILE.TXT<< found!\r\nUse //RUN LISMET ", unread->output);
    EXPECT_EQ("torven: cannot read the offer directory '" + offer + "': Permission denied\n", unread->error);
    EXPECT_EQ(0, unread->exit_code);
    EXPECT_EQ(Names{}, list_directory(out));
    EXPECT_EQ(Names{}, list_directory(unwritable));
}

// DOS dates begin in 1980, so a time in 1975 has no DOS form. The run warns, writes 0 in place of
// the stamp, and still serves the file with exit code 0.
TEST_F(Torven, ATimestampOutsideTheDosRangeShowsZero)
{
    offered("OLD.TXT", "old", 157'766'400); // 1975-01-01
    const auto result = torven({"OLD.TXT"});
    EXPECT_EQ(title_line
                  + "\a\r\nCan't get file's timestamp!\r\n1 Part(s) of OLD prepared for transmit!\r\n"
                    "Starting transmit ....\r\n//E //Read  OLD.7PL\r\n",
              result.output);
    EXPECT_EQ(0, result.exit_code);
    // Skips the header and the single code line, each 69 characters plus CR LF, which makes 142
    // bytes. The 24 characters compared end just after the stamp.
    EXPECT_EQ(" stop_7+. (OLD.7PL) [0] ", read_file(out + "/old.7pl").substr(2 * 71, 24));
}

// The shell passes the program name as $0 and the request as $@, and exec puts the program in the
// shell's place, so the exit code seen is the program's own. XFSZ is ignored and stays ignored
// across exec: a write past the limit then fails with an error the program can report, where the
// signal would have killed it.
TEST_F(Torven, AWriteErrorLeavesNoHalfFile)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs a file size limit (ulimit -f), which only POSIX hosts have";
    }
    // More than one part's worth of data, so the first part is a full one and passes the limit
    // while it is being written.
    offered("TEST.BIN", pattern_bytes(20000));
    // 8 blocks of 512 bytes: the first part file cannot grow past 4096 bytes.
    const auto result = run_program(
        "/bin/sh", {"-c", "ulimit -f 8; trap '' XFSZ; exec \"$0\" \"$@\"", TORVEN_PROGRAM, "TEST.BIN"}, environment());
    EXPECT_EQ(title_line + "\r\n\aWrite error. Break.\r\n", result.output);
    EXPECT_EQ(1, result.exit_code);
    EXPECT_EQ(Names{}, list_directory(out));
}

TEST_F(Torven, ConcurrentRunsOfTheSameRequestEachLeaveWholeFiles)
{
    // A full part takes 8556 bytes of the file, so this gives 40 full parts and a 41st for the
    // last 100 bytes.
    offered("TEST.BIN", pattern_bytes(40 * 8556 + 100));
    // A run with no other beside it supplies the bytes and the output that the concurrent runs are
    // compared with.
    const auto alone = torven({"TEST.BIN"});
    ASSERT_EQ(0, alone.exit_code);
    const auto expected = part_files();
    ASSERT_EQ(41u, expected.size());

    // While the runs go on, every part file that can be seen and opened under its name must be
    // whole. (Windows refuses to open a file for the moment another process replaces it.)
    std::atomic<bool> running = true;
    // Filled by the watcher alone and read after it has been joined, so it needs no lock.
    std::vector<std::string> broken;
    std::thread watcher([&] {
        while (running) {
            for (const auto& name : list_directory(out)) {
                // Temporaries may be incomplete at any moment; the promise covers the part names.
                if (name.front() == '.') {
                    continue;
                }
                const auto found = expected.find(name);
                const auto bytes = test_support::read_file_if_open(out + "/" + name);
                // A name the lone run did not produce counts as broken. A file that could not be
                // opened at that moment does not.
                if (found == expected.end() || (bytes && *bytes != found->second)) {
                    broken.push_back(name);
                }
            }
        }
    });
    constexpr int runs = 8;
    // Sized in advance so that each thread writes its own element; appending from several threads
    // would be a data race.
    std::vector<test_support::ProgramResult> results(runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i) {
        // `i` is captured by value, because the loop changes it while the threads are starting.
        threads.emplace_back([&, i] { results[i] = torven({"TEST.BIN"}); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The watcher is stopped after the last run has been joined, so it looks at the directory for
    // as long as parts can be replaced.
    running = false;
    watcher.join();

    for (const auto& result : results) {
        EXPECT_EQ(0, result.exit_code);
        EXPECT_EQ(alone.output, result.output);
    }
    EXPECT_EQ(std::vector<std::string>{}, broken);
    EXPECT_EQ(expected, part_files()) << "every part whole, no temporary left";
}

// Opening a FIFO for reading normally blocks until a writer appears, and here none ever does. A
// run that takes the name for a regular file and then opens the FIFO would wait for good.
TEST_F(Torven, AFifoSwappedInForTheOfferedFileDoesNotHoldTheRun)
{
    offered("FILE.TXT", "file");
    const std::string regular = root.path + "/regular";
    const std::string fifo = root.path + "/fifo";
    const std::string step = root.path + "/step";
    write_file(regular, "file");
    if (!test_support::make_fifo(fifo)) {
        GTEST_SKIP() << "needs a FIFO, which only POSIX hosts have";
    }
    // Between the lookup and the open, the name keeps changing from a regular file to a FIFO.
    std::atomic<bool> swapping = true;
    std::thread swapper([&] {
        // The new file is linked under `step` and then renamed over the offered name. Rename
        // replaces its target in one step, so the name is never missing; it just changes between
        // the two kinds of file. Errors are ignored, as the next round tries again.
        for (bool to_fifo = true; swapping; to_fifo = !to_fifo) {
            std::error_code ignored;
            std::filesystem::create_hard_link(to_fifo ? fifo : regular, step, ignored);
            std::filesystem::rename(step, offer + "/FILE.TXT", ignored);
        }
    });
    std::map<int, int> codes;
    for (int run = 0; run < 40; ++run) {
        // The limit of five seconds turns a blocked open into a failure of this run instead of a
        // hung test.
        const auto result = run_program(TORVEN_PROGRAM, {"FILE.TXT"}, environment(), "", std::chrono::seconds(5));
        EXPECT_FALSE(result.timed_out) << "run " << run << " hung";
        ++codes[result.exit_code];
    }
    swapping = false;
    swapper.join();
    for (const auto& [code, count] : codes) {
        // Which code a run gets depends on timing. 0 stands for a served file or a lookup that
        // found none, 2 for a file the encoder refused after the lookup; anything else is
        // unexpected.
        EXPECT_TRUE(code == 0 || code == 2) << count << " runs ended with " << code;
    }
}

TEST_F(Torven, TheOfferDirectoryIsNoOutputDirectory)
{
    offered("FILE.TXT", "file");
    // The same directory under different names: as it is, with "/." added, and through a symbolic
    // link where links exist. Comparing the path strings would catch just the first.
    std::vector<std::string> output_dirs{offer, offer + "/."};
    // Without symbolic links (Windows) there is no other name of the directory to try.
    if (const std::string alias = root.path + "/alias"; test_support::make_symlink("offer", alias)) {
        output_dirs.push_back(alias);
    }
    for (const std::string& output_dir : output_dirs) {
        const auto result =
            run_program(TORVEN_PROGRAM, {"FILE.TXT"}, {{"SERVINDIR", offer}, {"SERVOUTDIR", output_dir}});
        EXPECT_EQ(title_line + "\aSERVOUTDIR is the offer directory: the part files cannot go there. Break.\r\n",
                  result.output);
        EXPECT_EQ(1, result.exit_code) << output_dir;
        // The offer directory must hold what it held before, with neither a part nor a temporary
        // beside the file.
        EXPECT_EQ(Names{"FILE.TXT"}, list_directory(offer)) << output_dir;
    }
}

// The output directory is given as a link, which is pointed elsewhere while the run is stopped
// between parts. A run that resolved the path anew for each part would send the rest to `other`.
TEST_F(Torven, EveryPartGoesWhereTheOutputDirectoryWasWhenTheRunBegan)
{
    offered("TEST.BIN", pattern_bytes(40 * 8556));
    const std::string link = root.path + "/link";
    const std::string other = root.path + "/other";
    ASSERT_TRUE(test_support::make_directory(other));
    if (!test_support::make_symlink("out", link)) {
        GTEST_SKIP() << "needs symbolic links, which MinGW's C++ library cannot make";
    }
    auto environment = this->environment();
    environment["SERVOUTDIR"] = link;
    auto running = start_program(TORVEN_PROGRAM, {"TEST.BIN"}, environment);
    // At least one part must be in place, which shows that the run has already settled on its
    // directory before the link changes.
    const bool stopped = stop_when(running, [&] { return seen().placed >= 1; });
    EXPECT_TRUE(stopped) << "the run ended before its first part was placed";
    ASSERT_TRUE(std::filesystem::remove(link));
    ASSERT_TRUE(test_support::make_symlink("other", link));
    // The link already points to `other` when the run goes on, so every part it writes from here
    // on is a test of the rule.
    test_support::continue_program(running);
    const auto result = finish_program(running);
    EXPECT_EQ(0, result.exit_code);
    // 40 * 8556 bytes fill 40 parts exactly, with none left over for a 41st.
    EXPECT_EQ(40u, part_files().size());
    EXPECT_EQ(Names{}, list_directory(other));
}

TEST_F(Torven, ASignalLeavesOnlyWholePartsBehind)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs SIGTERM, SIGINT and SIGHUP sent from outside, which only POSIX hosts have";
    }
    // 255 full parts make the run long enough to be caught at the chosen points, up to 220 parts
    // in place.
    offered("BIG.BIN", pattern_bytes(255 * 8556));
    ASSERT_EQ(0, torven({"BIG.BIN"}).exit_code);
    // The complete parts of an undisturbed run; whatever an interrupted run leaves is compared
    // with these.
    const auto whole = part_files();
    ASSERT_EQ(255u, whole.size());

    struct Case {
        int signal_number;
        std::size_t placed_before; // parts under their names when the signal comes
    };
    using test_support::hangup_signal;
    using test_support::interrupt_signal;
    using test_support::terminate_signal;
    // The last point leaves a few dozen parts to go, so that a watcher slowed down (an emulator,
    // a busy machine) still finds the run there.
    const Case cases[] = {{terminate_signal, 0},   {interrupt_signal, 1},   {hangup_signal, 60},
                          {terminate_signal, 128}, {interrupt_signal, 180}, {hangup_signal, 220}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "signal " << c.signal_number << " after " << c.placed_before << " parts");
        // Signalled only while a temporary is being written, the moment it could be left behind.
        auto caught = caught_writing(TORVEN_PROGRAM, {"BIG.BIN"}, c.placed_before);
        ASSERT_TRUE(caught) << "no run was caught at that point in " << catch_attempts << " tries";
        auto& running = *caught;
        // The program is stopped, so the signal stays pending and takes effect when the program is
        // continued, with the temporary still unfinished.
        test_support::send_signal(running, c.signal_number);
        test_support::continue_program(running);
        const auto result = finish_program(running);
        // The program has to die of the signal rather than exit with a code, so that whoever
        // started it can tell an interruption from an ordinary end.
        EXPECT_EQ(c.signal_number, result.end_signal) << "ended by the signal itself";
        const auto left = part_files();
        // Parts already in place must survive the signal, and fewer than 255 in total shows that
        // it really cut the run short.
        EXPECT_LE(c.placed_before, left.size());
        EXPECT_GT(255u, left.size());
        for (const auto& [name, bytes] : left) {
            const auto expected = whole.find(name);
            // A leftover temporary fails here too, because its hidden name is not among the whole
            // parts.
            EXPECT_TRUE(expected != whole.end() && expected->second == bytes) << name << " is not a whole part";
        }
    }
}

// nohup sets SIGHUP to be ignored and then runs the program in its own place; ignored signals stay
// ignored across exec. The program's own signal handling must respect that, or the hang-up would
// end it.
TEST_F(Torven, UnderNohupAHangupDoesNotEndTheRun)
{
    if (!test_support::posix_host) {
        GTEST_SKIP() << "needs SIGHUP sent from outside, which only POSIX hosts have";
    }
    const std::string nohup = "/usr/bin/nohup";
    if (!std::filesystem::exists(nohup)) {
        GTEST_SKIP() << "needs " << nohup << " (coreutils)";
    }
    offered("BIG.BIN", pattern_bytes(255 * 8556));
    ASSERT_EQ(0, torven({"BIG.BIN"}).exit_code);
    const auto whole = part_files();
    // A second complete run supplies the text; it replaces the parts with the same bytes, so
    // `whole` stays valid.
    const auto alone = torven({"BIG.BIN"}).output;

    // Started as an operator starts it to outlive the terminal: SIGHUP ignored, the hang-up sent
    // while a part is being written.
    auto caught = caught_writing(nohup, {TORVEN_PROGRAM, "BIG.BIN"}, 100);
    ASSERT_TRUE(caught) << "no run was caught writing in " << catch_attempts << " tries";
    test_support::send_signal(*caught, test_support::hangup_signal);
    test_support::continue_program(*caught);
    const auto result = finish_program(*caught);
    // 0 means that no signal ended the run. With the full output and all the parts equal to the
    // undisturbed run, the hang-up left no trace.
    EXPECT_EQ(0, result.end_signal);
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ(alone, result.output);
    EXPECT_EQ(whole, part_files());
}

// The test itself holds the directory's turn, so the program has to wait before it writes anything
// and may go on once the turn is given up.
TEST_F(Torven, RunsIntoOneDirectoryTakeTurns)
{
    offered("TEST.BIN", pattern_bytes(3 * 8556));
    // Held through a pointer so that the turn can be given up in the middle of the test and not at
    // its end.
    auto turn = std::make_unique<test_support::DirectoryTurn>(out);
    ASSERT_TRUE(turn->held) << "the test could not take the directory's turn";
    auto waiting = start_program(TORVEN_PROGRAM, {"TEST.BIN"}, environment());
    // Time enough for the run to have started and reached its first part, had it not waited;
    // starting a program under Wine alone can take a second.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(Names{}, list_directory(out)) << "nothing written while another holds the directory";
    // Gives up the turn; from here the waiting run must finish by itself.
    turn.reset();
    const auto result = finish_program(waiting);
    EXPECT_EQ(0, result.exit_code);
    // A file of several parts is named .p01, .p02 and so on, where a single part is named .7pl.
    EXPECT_EQ((Names{"test.p01", "test.p02", "test.p03"}), list_directory(out));
}

// Part names come from the base name alone, so both requests write test.p01 to test.p20. The run
// that comes last must replace the whole set of the other.
TEST_F(Torven, RequestsWhosePartsShareNamesNeverMixThem)
{
    offered("TEST.BIN", pattern_bytes(20 * 8556));
    // The same pattern moved on by one byte: equal length and equal part count, but different
    // contents, since the first byte is 7 and not 0.
    offered("TEST.TXT", pattern_bytes(20 * 8556 + 1).substr(1));
    std::map<std::string, std::map<std::string, std::string>> alone;
    for (const std::string request : {"TEST.BIN", "TEST.TXT"}) {
        // Emptied before each request, so that each map holds the parts of that request alone.
        empty_out();
        ASSERT_EQ(0, torven({request}).exit_code);
        alone[request] = part_files();
    }
    // Which run comes last is up to the scheduler, so the race is repeated.
    for (int trial = 0; trial < 10; ++trial) {
        empty_out();
        std::thread other([&] { torven({"TEST.TXT"}); });
        torven({"TEST.BIN"});
        other.join();
        const auto left = part_files();
        // Either complete set is right. A directory with parts from both requests equals neither
        // map, and so does one with a temporary left in it.
        EXPECT_TRUE(left == alone["TEST.BIN"] || left == alone["TEST.TXT"]) << "trial " << trial;
    }
}

} // namespace
