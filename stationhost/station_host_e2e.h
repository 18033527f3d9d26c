#pragma once
// The fixture of station-host's end-to-end tests: the built program started as its callers
// start it, the built tools behind it, a real offer directory and output directory, and the
// log in a file of its own.
#include "tests/support/remote_station.h"
#include "tests/support/run_program.h"
#include "tests/support/sevenplus_decoder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace station_host_e2e {

using Clock = std::chrono::steady_clock;
using test_support::cut_parts;
using test_support::decode_parts;
using test_support::list_directory;
using test_support::random_bytes;
using test_support::read_file;
using test_support::RemoteStation;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

using Environment = std::map<std::string, std::string>;

inline const std::string greeting = "NOCALL station host: //Help lists the commands.\r\n";
inline const std::string goodbye = "73 de NOCALL, goodbye.\r\n";
inline constexpr std::size_t block = 8556; // bytes of the offered file per part

// Lines of a stream with the given line end that begin like a read command, in any case.
inline bool holds_read_command(const std::string& stream, const std::string& line_end)
{
    std::size_t start = 0;
    while (start < stream.size()) {
        const auto end = stream.find(line_end, start);
        const std::string line = stream.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string upper;
        for (const char c : line.substr(0, 10)) {
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (upper == "//E //READ") {
            return true;
        }
        start = end == std::string::npos ? stream.size() : end + line_end.size();
    }
    return false;
}

class StationHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& [name, path] : std::map<std::string, std::string>{
                 {"torven", TORVEN_PROGRAM}, {"lismet", LISMET_PROGRAM}, {"qth", QTH_PROGRAM}}) {
            ASSERT_EQ(0, ::symlink(path.c_str(), (programs.path + "/" + name).c_str()));
        }
        for (const char* name : {"README.TXT", "TEST.BIN"}) {
            write_file(offer.path + "/" + name, read_file(std::string(SAMPLE_OFFER) + "/" + name));
        }
    }

    Environment environment() const
    {
        return {{"SERVINDIR", offer_setting.empty() ? offer.path : offer_setting}, {"SERVOUTDIR", out.path}};
    }

    std::vector<std::string> command(const std::vector<std::string>& words) const
    {
        std::vector<std::string> full{STATION_HOST_PROGRAM, words.front(), "--programs",
                                      programs.path,        "--log",       log_path()};
        full.insert(full.end(), words.begin() + 1, words.end());
        return full;
    }
    std::string log_path() const { return logs.path + "/log"; }

    // The command line with a stand-in for torven: a shell script of `body`.
    std::vector<std::string> command_with_torven(const std::vector<std::string>& words, const std::string& body)
    {
        const std::string path = stand_ins.path + "/torven";
        write_file(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        auto full = command(words);
        full[3] = stand_ins.path;
        return full;
    }

    // A whole session: sends `input` at once, reads to the end, expects exit 0 and nothing left behind.
    std::string session(const std::string& input, const std::vector<std::string>& options = {},
                        RemoteStation::Link link = {})
    {
        std::vector<std::string> words{"session"};
        words.insert(words.end(), options.begin(), options.end());
        RemoteStation station(command(words), environment(), link);
        station.send(input);
        EXPECT_TRUE(station.read_to_end(60000, link.small_buffers));
        EXPECT_EQ(0, station.wait());
        EXPECT_TRUE(list_directory(out.path).empty()) << "the session directory is left behind";
        return station.received;
    }

    // Sends the stop signal `number` and expects the host to end tidily: exit code 0, nothing
    // left behind, within 3 s.
    void expect_tidy_stop(RemoteStation& station, int number)
    {
        const auto signalled = std::chrono::steady_clock::now();
        station.signal(number);
        EXPECT_EQ(0, station.wait(10000));
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
        EXPECT_TRUE(list_directory(out.path).empty());
    }

    // What the tool prints when run directly with the same offer.
    std::string direct(const std::string& program, const std::vector<std::string>& args, Environment extra = {})
    {
        ScratchDir direct_out;
        extra.insert({{"SERVINDIR", offer.path}, {"SERVOUTDIR", direct_out.path}});
        return run_program(program, args, extra).output;
    }

    ScratchDir offer;
    std::string offer_setting; ///< SERVINDIR when not the offer's own path
    ScratchDir out;
    ScratchDir programs;
    ScratchDir logs;
    ScratchDir stand_ins;
};

} // namespace station_host_e2e
