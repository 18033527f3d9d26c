// station-host MODE [OPTIONS] [PROGRAM [ARGUMENT...]] (or --help, --version): serves one
// remote station on the connection its caller hands over as standard input and output, runs
// the station's programs for it and sends the part files their read commands name.
#include "stationhost/start.h"

#include "platform/files.h"
#include "platform/text_out.h"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    stationhost::ProcessStart host(argc > 0 ? argv[0] : nullptr);
    platform::HostFileService files;
    platform::FileSink out(stdout);
    platform::FileSink errors(stderr);
    const int code = stationhost::start(args, STATION_VERSION, host, files, out, errors);
    return platform::close_output(out, "station-host", code, errors);
}
