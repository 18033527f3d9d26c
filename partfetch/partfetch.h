#pragma once
// partfetch: fetches files from a station as 7PLUS parts over a connected link, checks every
// line as it arrives, asks again for what came damaged or not at all, and writes each file
// when it is whole.

#include "partfetch/clock.h"
#include "partfetch/links.h"

#include "platform/byte_source.h"
#include "platform/capture_file.h"
#include "platform/connection.h"
#include "platform/text_out.h"
#include "platform/whole_files.h"

#include <span>
#include <string_view>

namespace partfetch {

/// The host services a run uses.
struct Services {
    TcpLinks& tcp;
    platform::ProgramLinks& programs;
    platform::WholeFiles& outputs;
    platform::ByteSources& inputs; ///< to read a capture an earlier run left
    platform::AppendFiles& captures;
    Clock& clock;
    bool errors_on_terminal = false; ///< standard error is a terminal: progress in place
};

/// The whole run: `args` are the command-line arguments after the program name. The report goes
/// to `out` as partjoin gives it, each line ending in CR LF; progress, the usage and the faults
/// of the run go to `errors`, each line ending in "\n". Returns the exit code.
int run(std::span<const std::string_view> args, const Services& services, platform::ByteSink& out,
        platform::ByteSink& errors);

} // namespace partfetch
