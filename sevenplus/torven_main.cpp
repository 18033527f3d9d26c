// torven FILENAME<.EXT>: encodes a file of the offer directory into 7PLUS part files for a
// remote station and prints the read commands that make the host terminal send them.
#include "sevenplus/server.h"

#include "platform/arguments.h"
#include "platform/binary_mode.h"
#include "platform/environment.h"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const auto words = platform::program_arguments(argc, argv);
    const std::vector<std::string_view> args(words.begin(), words.end());
    sevenplus::Environment environment;
    environment.offer_dir = platform::environment_value("SERVINDIR");
    environment.output_dir = platform::environment_value("SERVOUTDIR");
    platform::HostDirectorySearch directories;
    platform::HostFileService files;
    platform::HostWorkingMemory memory;
    platform::FileSink out(platform::binary_mode(stdout));
    platform::FileSink errors(platform::binary_mode(stderr));
    const int code = sevenplus::run(args, environment, {directories, files, memory}, out, errors);
    return platform::close_output(out, "torven", code, errors);
}
