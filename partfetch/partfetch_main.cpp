// partfetch [options] --agw HOST:PORT --call MYCALL STATION FILE...
// partfetch [options] --tcp HOST:PORT FILE...
// partfetch [options] --command 'PROGRAM ARG...' FILE...
// Fetches files from a station as 7PLUS parts, asking again for what came damaged.
#include "partfetch/partfetch.h"

#include "platform/arguments.h"
#include "platform/binary_mode.h"
#include "platform/terminal.h"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const auto words = platform::program_arguments(argc, argv);
    const std::vector<std::string_view> args(words.begin(), words.end());
    partfetch::HostTcpLinks tcp;
    platform::HostProgramLinks programs;
    platform::HostWholeFiles outputs;
    platform::HostByteSources inputs;
    platform::HostAppendFiles captures;
    partfetch::SteadyClock clock;
    platform::FileSink out(platform::binary_mode(stdout));
    platform::FileSink errors(platform::binary_mode(stderr));
    const partfetch::Services services{tcp, programs, outputs, inputs, captures, clock, platform::is_terminal(stderr)};
    const int code = partfetch::run(args, services, out, errors);
    return platform::close_output(out, "partfetch", code, errors);
}
