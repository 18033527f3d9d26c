// partjoin [--check] [--force] [-d DIR] [FILE...]: joins the 7PLUS parts a remote station
// captured back into the files they came from.
#include "partjoin/partjoin.h"

#include "platform/arguments.h"
#include "platform/binary_mode.h"
#include "platform/byte_source.h"
#include "platform/whole_files.h"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const auto words = platform::program_arguments(argc, argv);
    const std::vector<std::string_view> args(words.begin(), words.end());
    platform::HostByteSources inputs;
    platform::HostWholeFiles outputs;
    platform::FileSink out(platform::binary_mode(stdout));
    platform::FileSink errors(platform::binary_mode(stderr));
    const int code = partjoin::run(args, {inputs, outputs}, out, errors);
    return platform::close_output(out, "partjoin", code, errors);
}
