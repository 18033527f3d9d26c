// lismet PATTERN: the offer directory's files matching a DOS pattern, for a remote station.
#include "dirlist/lister.h"

#include "platform/arguments.h"
#include "platform/binary_mode.h"
#include "platform/environment.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const auto words = platform::program_arguments(argc, argv);
    const std::vector<std::string_view> args(words.begin(), words.end());
    // Set to nothing counts as not set: it must never widen the listing to "/".
    const auto offer_dir = platform::environment_value("SERVINDIR");
    platform::HostDirectorySearch search;
    platform::FileSink out(platform::binary_mode(stdout));
    platform::FileSink errors(platform::binary_mode(stderr));
    const int code = dirlist::run(args, offer_dir, search, out, errors);
    return platform::close_output(out, "lismet", code, errors);
}
