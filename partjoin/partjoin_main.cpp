// partjoin [--check] [--force] [-d DIR] [FILE...]: joins the 7PLUS parts a remote station
// captured back into the files they came from.
#include "partjoin/exit_codes.h"
#include "partjoin/partjoin.h"

#include "platform/arguments.h"
#include "platform/binary_mode.h"
#include "platform/byte_source.h"
#include "platform/whole_files.h"

#include <cstdio>
#include <new>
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
    int code = partjoin::exit_trouble;
    try {
        code = partjoin::run(args, {inputs, outputs}, out, errors);
    } catch (const std::bad_alloc&) {
        // Memory is bounded by the files one run tracks, but the host may allow less.
        platform::print_log(errors, "partjoin: out of memory\n");
    }
    return platform::close_output(out, "partjoin", code, errors);
}
