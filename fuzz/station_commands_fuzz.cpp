// Fuzz target for what a remote station sends to station-host: its lines, run through
// `stationhost::serve` over a scripted link, scripted programs and in-memory directories.
//
// Input encoding: byte 0 chooses the tools offered (bits 0 to 2: torven, lismet, qth; none
// set means all) and the mode (bits 3 and 4: 0 and 1 session, 2 request, 3 run); byte 1
// the size of the pieces in which the link hands over the rest (1 to 64 bytes). The rest is
// what the remote sends; for run, the rest cut at every NUL is the node's arguments. The
// scripted torven writes a chain of two parts into the session directory it runs in and
// prints the read command for the first; /out itself holds files of the same names, which
// must never be sent. The offer directory holds TEST.BIN (whose parts a //Read of a part not
// made yet has torven make) and two files named DUP.
//
// Invariants: exit code 0; only an offered program runs in a session, and only PROGRAM
// otherwise, always from the programs directory and with exactly the fixed environment
// (SERVINDIR, SERVOUTDIR "." in the session directory, PATH, LC_ALL); no argument holds a control
// character or more than 255 bytes; qth's last three arguments are the host's own; every
// file read is a plain 8.3 name in the session directory; only the offer directory is searched,
// and torven is only given a name typed in //RUN or one of the offer's files; the session
// directory is gone at the end and the link was finished.
#include "fuzz/fuzz_support.h"
#include "platform/dos_rules.h"
#include "platform/fake/fake_directory.h"
#include "platform/fake/fake_link.h"
#include "platform/fake/fake_programs.h"
#include "platform/fake/fake_session_space.h"
#include "platform/log.h"
#include "stationhost/line_reader.h"
#include "stationhost/session.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using stationhost::Tool;

constexpr const char* programs_dir = "/programs";
constexpr const char* session_dir = "/out/session-1";

platform::FakeProgramRunner::Script printed(std::string output, std::map<std::string, std::string> writes = {})
{
    platform::FakeProgramRunner::Script script;
    script.outcome = {platform::ProgramEnd::exited, 0};
    script.output = std::move(output);
    script.writes = std::move(writes);
    return script;
}

std::string path_of(Tool tool)
{
    return std::string(programs_dir) + "/" + std::string(stationhost::tool_names[static_cast<std::size_t>(tool)]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    stationhost::Options options;
    const unsigned offered = data[0] & 7u;
    for (std::size_t i = 0; i < options.offered.size(); ++i) {
        options.offered[i] = offered == 0 || (offered & (1u << i)) != 0;
    }
    const unsigned mode = (data[0] >> 3) & 3u;
    options.mode = mode < 2    ? stationhost::Mode::session
                   : mode == 2 ? stationhost::Mode::request
                               : stationhost::Mode::run;
    options.program = static_cast<Tool>((data[0] >> 5) % 3);
    const std::size_t piece = 1 + data[1] % 64;
    const std::string_view sent = fuzz::as_text(data + 2, size - 2);

    platform::FakeLink link;
    if (options.mode == stationhost::Mode::run) {
        options.arguments = fuzz::split_at_nul(sent);
    } else {
        for (std::size_t at = 0; at < sent.size(); at += piece) {
            link.incoming.emplace_back(sent.substr(at, piece));
        }
    }
    platform::FakeSessionSpace space;
    space.directories["/out"] = {{"test.p01", "outside\r\n"}, {"test.p02", "outside\r\n"}};
    platform::FakeProgramRunner programs;
    programs.space = &space;
    programs.scripts[path_of(Tool::torven)] = printed(
        "title\r\n//E //Read  TEST.P01\r\n", {{"test.p01", "one\r\n//E //Read TEST.P02\r\n"}, {"test.p02", "two\r\n"}});
    programs.scripts[path_of(Tool::lismet)] = printed("TEST    .BIN\r\nEnd of list: 1 File(s) found\r\n");
    programs.scripts[path_of(Tool::qth)] = printed("distance:       5475.1 km\r\n");
    platform::MemoryLog log;
    platform::FakeDirectorySearch directories;
    directories.directories["/offer"] = {"TEST.BIN", "DUP.BIN", "dup.txt"};
    const stationhost::Settings settings{"/offer", "/out", programs_dir, std::nullopt, "1.0.0"};

    const int code = stationhost::serve(options, settings, {link, programs, space, log, directories});

    fuzz::require(code == 0, "exit code is not 0");
    const std::vector<std::string> environment{"SERVINDIR=/offer", "SERVOUTDIR=.", "PATH=/usr/bin:/bin", "LC_ALL=C"};
    for (const auto& call : programs.calls) {
        bool allowed = false;
        for (std::size_t i = 0; i < stationhost::tool_count; ++i) {
            const bool may_run = options.mode == stationhost::Mode::session ? options.offered[i]
                                                                            : static_cast<Tool>(i) == options.program;
            allowed = allowed || (may_run && call.path == path_of(static_cast<Tool>(i)));
        }
        fuzz::require(allowed, "a program ran that is not offered", call.path);
        fuzz::require(call.environment == environment, "the environment is not the fixed one");
        fuzz::require(call.in_session_directory, "a program ran outside the session directory");
        for (const auto& argument : call.arguments) {
            fuzz::require(!platform::dos::has_control_char(argument), "an argument holds a control character",
                          argument);
            fuzz::require(argument.size() <= stationhost::line_length_max, "an argument is over 255 bytes");
        }
        if (call.path == path_of(Tool::qth)) {
            fuzz::require(call.arguments.size() >= 3
                              && std::equal(call.arguments.end() - 3, call.arguments.end(),
                                            std::vector<std::string>{"-", "NOCALL", "REMOTE"}.begin()),
                          "qth's trailing arguments are not the host's");
        }
    }
    for (const auto& [directory, name] : space.reads) {
        fuzz::require(directory == session_dir, "a file outside the session directory was read", directory);
        fuzz::require(platform::dos::is_valid_83_name(name), "a name that is no plain 8.3 name was read", name);
    }
    for (const auto& listed : directories.listed) {
        fuzz::require(listed == "/offer", "a directory other than the offer was searched", listed);
    }
    // torven's argument is what the remote typed, or the one offered file of a //Read, found
    // by a search; never one of two files that share a base.
    for (const auto& call : programs.calls) {
        if (call.path != path_of(Tool::torven)) {
            continue;
        }
        for (const auto& argument : call.arguments) {
            const bool typed = sent.find(argument) != std::string_view::npos;
            const bool found = argument == "TEST.BIN" && !directories.listed.empty();
            fuzz::require(typed || found, "torven was given a name neither typed nor found", argument);
        }
    }
    fuzz::require(space.directories.count(session_dir) == 0, "the session directory is left behind");
    fuzz::require(link.finished, "the link was not finished");
    return 0;
}
