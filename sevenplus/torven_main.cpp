// torven FILENAME<.EXT>: encodes a file of the offer directory into 7PLUS part files for a
// remote station and prints the read commands that make the host terminal send them.
#include "sevenplus/driver.h"

#include "platform/environment.h"
#include "platform/standard_output.h"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    sevenplus::Environment environment;
    environment.offer_dir = platform::environment_value("SERVINDIR");
    environment.output_dir = platform::environment_value("SERVOUTDIR");
    platform::HostDirectorySearch directories;
    platform::HostFileService files;
    platform::HostWorkingMemory memory;
    platform::FileSink out(platform::binary_standard_output());
    const int code = sevenplus::run(args, environment, {directories, files, memory}, out);
    std::fflush(stdout);
    return code;
}
