#pragma once
// partjoin: joins the 7PLUS parts found in captures, part files and saved messages back into
// the files, and reports on each file what it found.

#include "partjoin/joined_file.h"
#include "partjoin/options.h"
#include "partjoin/report.h"

#include "platform/byte_source.h"
#include "platform/text_out.h"
#include "platform/whole_files.h"

#include <span>
#include <string_view>

namespace partjoin {

/// The host services a run uses.
struct Services {
    platform::ByteSources& inputs;
    platform::WholeFiles& outputs;
};

/// The whole run: `args` are the command-line arguments after the program name. The report goes
/// to `out`, each line ending in CR LF; the usage and the faults of the run itself (an input that
/// cannot be read, a directory that cannot be written) go to `errors`, one line each ending in
/// "\n". Returns the exit code.
int run(std::span<const std::string_view> args, const Services& services, platform::ByteSink& out,
        platform::ByteSink& errors);

/// Writes a complete file by the options (not at all with --check or without a directory),
/// and tells what became of it.
Outcome write_joined(const JoinedFile& file, const Options& options, platform::WholeFileDirectory* directory);

/// The exit code a file's outcome asks for.
int exit_code_of(const Outcome& outcome);

} // namespace partjoin
