// station-host's session directory on a real disk: held from its creation on, so that nothing
// swapped in under it by name is read or written; refused where others could swap it; swept
// when a session that made it is gone; and kept free of what a failed program left.
#include "stationhost/station_host_e2e.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>

namespace station_host_e2e {
namespace {

const std::string sorry = "*** Sorry, this station cannot serve files now.\r\n";

// The one session directory under SERVOUTDIR while a session runs.
std::string session_directory(const std::string& out)
{
    const auto names = list_directory(out);
    return names.size() == 1 ? out + "/" + names.front() : "";
}

TEST_F(StationHost, AnOutputDirectoryOthersMayWriteWithoutTheStickyBitIsRefused)
{
    ASSERT_EQ(0, ::chmod(out.path.c_str(), 0777));
    RemoteStation station(command({"session"}), environment());
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(1, station.wait());
    EXPECT_EQ(sorry, station.received);
    EXPECT_NE(std::string::npos,
              read_file(log_path())
                  .find("refused: SERVOUTDIR " + out.path + ": others may write it and it has no sticky bit"));
    EXPECT_TRUE(list_directory(out.path).empty());

    // With the sticky bit no one else may rename what is the session's: served.
    ASSERT_EQ(0, ::chmod(out.path.c_str(), 01777));
    EXPECT_EQ(greeting + "x\r\n" + goodbye, session("//E x\r//QUIT\r"));
}

// Another user who may write SERVOUTDIR moves the session directory away and puts a link to a
// directory of theirs in its place: the session goes on in its own directory, and neither
// reads nor writes through the link.
TEST_F(StationHost, NothingSwappedInUnderTheSessionIsReadOrWritten)
{
    ScratchDir theirs;
    write_file(theirs.path + "/passwd", "root:x:0:0:root:/root:/bin/sh\n");
    RemoteStation station(command({"session"}), environment());
    ASSERT_TRUE(station.read_until(greeting));
    const std::string held = session_directory(out.path);
    ASSERT_FALSE(held.empty());
    ASSERT_EQ(0, ::rename(held.c_str(), (out.path + "/moved").c_str()));
    ASSERT_EQ(0, ::symlink(theirs.path.c_str(), held.c_str()));
    station.send("//R PASSWD\r//RUN TORVEN readme.txt\r//R README.7PL\r//QUIT\r");
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    EXPECT_NE(std::string::npos, station.received.find("*** PASSWD: no such part file\r\n"));
    EXPECT_EQ(std::string::npos, station.received.find("root:x")) << "a file was read through the link";
    const auto parts = cut_parts(station.received, "\r\n");
    ASSERT_EQ(2u, parts.size()) << "the part was sent, and sent again";
    EXPECT_EQ(read_file(offer.path + "/README.TXT"), decode_parts({parts[0]}));
    EXPECT_EQ(std::vector<std::string>{"passwd"}, list_directory(theirs.path)) << "a part was written through the link";
}

// A session ended by SIGKILL (or a power cut) cannot remove its directory; the next session
// that starts does, and leaves a live session's directory alone.
TEST_F(StationHost, TheDirectoriesOfEndedSessionsAreSweptWhenASessionStarts)
{
    write_file(offer.path + "/DATA.BIN", random_bytes(3 * block, 41));
    {
        RemoteStation killed(command({"session"}), environment());
        killed.send("//RUN TORVEN DATA.BIN\r");
        ASSERT_TRUE(killed.read_until(" go_7+. 003 of 003"));
        killed.signal(SIGKILL);
        killed.wait();
    }
    const auto left = list_directory(out.path);
    ASSERT_EQ(1u, left.size()) << "SIGKILL left nothing to sweep";

    RemoteStation live(command({"session"}), environment());
    ASSERT_TRUE(live.read_until(greeting));
    const auto names = list_directory(out.path);
    ASSERT_EQ(1u, names.size());
    EXPECT_NE(left.front(), names.front());
    EXPECT_NE(std::string::npos,
              read_file(log_path()).find("removed the directory of an ended session: " + left.front()));

    // A second session meanwhile leaves the live one's directory, and the live one goes on.
    RemoteStation second(command({"session"}), environment());
    second.send("//QUIT\r");
    ASSERT_TRUE(second.read_to_end());
    EXPECT_EQ(0, second.wait());
    EXPECT_EQ(names, list_directory(out.path));
    live.send("//RUN TORVEN DATA.BIN\r//R DATA.P02\r//QUIT\r");
    ASSERT_TRUE(live.read_to_end());
    EXPECT_EQ(0, live.wait());
    EXPECT_EQ(4u, cut_parts(live.received, "\r\n").size());
    EXPECT_TRUE(list_directory(out.path).empty());
}

// A live session's directory is never seen unlocked: a sweep that looked at the wrong moment
// would take it for one whose session is gone. Here the test sweeps as a session does, as fast
// as it can, while sessions start; it must never win a lock, and no session may log a sweep.
TEST_F(StationHost, ALiveSessionsDirectoryIsNeverSeenUnlocked)
{
    std::atomic<bool> done{false};
    std::atomic<int> unlocked{0};
    std::thread sweeper([&] {
        while (!done) {
            for (const auto& name : list_directory(out.path)) {
                const int directory =
                    ::open((out.path + "/" + name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (directory < 0) {
                    continue;
                }
                // Locked, and still there: a directory its session has removed no longer counts.
                struct stat held {};
                struct stat named {};
                if (name.starts_with("session-") && ::flock(directory, LOCK_EX | LOCK_NB) == 0
                    && ::fstat(directory, &held) == 0 && held.st_nlink > 0
                    && ::stat((out.path + "/" + name).c_str(), &named) == 0 && named.st_ino == held.st_ino) {
                    ++unlocked;
                }
                ::close(directory);
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<RemoteStation>> stations;
        for (int i = 0; i < 10; ++i) {
            stations.push_back(std::make_unique<RemoteStation>(command({"session"}), environment()));
            stations.back()->send("//QUIT\r");
        }
        for (auto& station : stations) {
            EXPECT_TRUE(station->read_to_end());
            EXPECT_EQ(0, station->wait());
        }
    }
    done = true;
    sweeper.join();
    EXPECT_EQ(0, unlocked.load());
    EXPECT_EQ(std::string::npos, read_file(log_path()).find("removed the directory of an ended session"));
    EXPECT_TRUE(list_directory(out.path).empty());
}

// A request that failed (here a torven that gives up after its first part, as on a full
// disk) leaves no part that //Read would send.
TEST_F(StationHost, WhatAFailedRequestLeftIsNotSentByRead)
{
    const auto words = command_with_torven(
        {"session"}, "echo one > \"$SERVOUTDIR/data.p01\"\nprintf '\\007Write error. Break.\\r\\n'\nexit 1\n");
    RemoteStation station(words, environment());
    station.send("//RUN TORVEN DATA.BIN\r//R DATA.P01\r//QUIT\r");
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    EXPECT_EQ(greeting + "\aWrite error. Break.\r\n*** DATA.P01: no such part file\r\n" + goodbye, station.received);
}

// Parts made and not sent (a //CUT typed ahead) still fill the session directory: past
// --session-space the next program is refused with one line, and the session goes on.
TEST_F(StationHost, ASessionsDirectoryIsBounded)
{
    write_file(offer.path + "/DATA.BIN", random_bytes(120 * block, 42));
    RemoteStation station(command({"session", "--session-space", "1"}), environment());
    station.send("//RUN TORVEN DATA.BIN\r//CUT\r//RUN TORVEN README.TXT\r//E on\r//QUIT\r");
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    EXPECT_EQ(greeting + "*** Transfer cut.\r\n"
                  + "*** This session holds all the parts it may; //Quit and connect again for more.\r\n" + "on\r\n"
                  + goodbye,
              station.received);
    EXPECT_NE(std::string::npos, read_file(log_path()).find("MiB: TORVEN not started"));
}

// The programs start in the session directory: a SERVINDIR given relative to station-host's
// own working directory still names the offer for them.
TEST_F(StationHost, ARelativeOfferDirectoryStillNamesTheOffer)
{
    Environment relative = environment();
    relative["SERVINDIR"] = std::filesystem::relative(offer.path).string();
    ASSERT_NE('/', relative["SERVINDIR"].front());
    RemoteStation station(command({"session"}), relative);
    station.send("//RUN TORVEN readme.txt\r//QUIT\r");
    ASSERT_TRUE(station.read_to_end());
    EXPECT_EQ(0, station.wait());
    const auto parts = cut_parts(station.received, "\r\n");
    ASSERT_EQ(1u, parts.size()) << station.received;
    EXPECT_EQ(read_file(offer.path + "/README.TXT"), decode_parts(parts));
}

} // namespace
} // namespace station_host_e2e
