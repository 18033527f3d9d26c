// lismet PATTERN: the offer directory's files matching a DOS pattern, for a remote station.
#include "dirlist/listing.h"

#include "platform/environment.h"
#include "platform/standard_output.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Set to nothing counts as not set: it must never widen the listing to "/".
    const auto offer_dir = platform::environment_value("SERVINDIR");
    platform::HostDirectorySearch search;
    platform::FileSink out(platform::binary_standard_output());
    const int code = dirlist::run(args, offer_dir, search, out);
    std::fflush(stdout);
    return code;
}
