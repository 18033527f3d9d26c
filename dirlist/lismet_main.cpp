// lismet PATTERN: the offer directory's files matching a DOS pattern, for a remote station.
#include "dirlist/listing.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Set to nothing counts as not set, as on DOS; it must never widen the listing to "/".
    const char* offer_dir = std::getenv("SERVINDIR");
    platform::HostDirectorySearch search;
    platform::FileSink out(stdout);
    const int code = dirlist::run(
        args, offer_dir && *offer_dir ? std::optional<std::string_view>(offer_dir) : std::nullopt, search, out);
    std::fflush(stdout);
    return code;
}
