// torven FILENAME<.EXT>: encodes a file of the offer directory into 7PLUS part files for a
// remote station and prints the read commands that make the host terminal send them.
#include "sevenplus/driver.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A variable set to nothing counts as not set, as in DOS, where setting it empty removes it.
std::optional<std::string> environment_value(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    sevenplus::Environment environment;
    environment.offer_dir = environment_value("SERVINDIR");
    environment.output_dir = environment_value("SERVOUTDIR");
    platform::HostDirectorySearch directories;
    platform::HostFileService files;
    platform::HostWorkingMemory memory;
    platform::FileSink out(stdout);
    const int code = sevenplus::run(args, environment, {directories, files, memory}, out);
    std::fflush(stdout);
    return code;
}
