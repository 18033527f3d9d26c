/*
 * Carries a run from its arguments to its exit code: the options are parsed, the output directory
 * is opened, the inputs are fed line by line through one scanner into one set of files, and then
 * each file is written if complete and reported. All inputs must be read before a file is judged,
 * since its parts may be spread over them. A fault in one input or file does not stop the others;
 * the exit code keeps the worst one met.
 */
#include "partjoin/partjoin.h"

#include "partjoin/exit_codes.h"
#include "partjoin/file_name.h"
#include "partjoin/joined_file.h"
#include "partjoin/line_reader.h"
#include "partjoin/options.h"
#include "partjoin/part_scanner.h"
#include "partjoin/report.h"

#include "platform/dos_rules.h"

#include <algorithm>
#include <memory>
#include <string>

namespace partjoin {
namespace {

// Reads one input into the files; false when it cannot be read (told to `errors`). The inputs
// are one stream, as if they had been put together: a part may go on in the next.
bool read_input(const std::string& name, platform::ByteSources& inputs, PartScanner& scanner,
                platform::ByteSink& errors)
{
    std::unique_ptr<platform::ByteSource> source;
    if (name == standard_input_name) {
        source = inputs.standard_input();
    } else {
        auto opened = inputs.open(name);
        if (!opened) {
            platform::print_log(errors, "partjoin: cannot read %s: %s\n", name.c_str(), opened.error().reason.c_str());
            return false;
        }
        source = std::move(*opened);
    }
    LineReader reader(*source);
    // The line's text points into the reader's buffers and is valid only until the next call, so
    // the scanner has to be done with it before the loop goes round.
    while (const auto line = reader.next()) {
        scanner.take(*line);
    }
    // next() gives none both at the end and after a failed read; only `failure` tells them apart.
    // The lines before the failure have already gone to the scanner and still count.
    if (reader.failure) {
        const char* shown = name == standard_input_name ? "standard input" : name.c_str();
        platform::print_log(errors, "partjoin: cannot read %s: %s\n", shown, reader.failure->reason.c_str());
        return false;
    }
    return true;
}

} // namespace

Outcome write_joined(const JoinedFile& file, const Options& options, platform::WholeFileDirectory* directory)
{
    Outcome outcome;
    outcome.file_name = output_name(file.name).value_or("");
    if (options.check || directory == nullptr) {
        outcome.kind = Outcome::Kind::checked;
        return outcome;
    }
    // A stamp that does not unpack to a date is dropped: the file is then written without one
    // rather than refused.
    const bool dated = file.stamp && platform::dos::unpack_date_time(*file.stamp);
    std::vector<std::string> assembled;
    const auto pieces = joined_pieces(file, assembled);
    const auto written =
        directory->write_pieces(outcome.file_name, pieces, dated ? file.stamp : std::nullopt,
                                options.force ? platform::Existing::replace : platform::Existing::keep);
    if (written) {
        outcome.kind = Outcome::Kind::written;
    } else {
        outcome.kind =
            written.error().kind == platform::ErrorKind::exists ? Outcome::Kind::exists : Outcome::Kind::failed;
        outcome.reason = written.error().reason;
    }
    return outcome;
}

int exit_code_of(const Outcome& outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::written:
    case Outcome::Kind::checked:
        return exit_complete;
    case Outcome::Kind::exists:
    case Outcome::Kind::failed:
        return exit_trouble;
    case Outcome::Kind::not_joined:
        break;
    }
    return exit_incomplete;
}

int run(std::span<const std::string_view> args, const Services& services, platform::ByteSink& out,
        platform::ByteSink& errors)
{
    const auto parsed = parse_options(args);
    if (!parsed.options) {
        platform::print_log(errors, "partjoin: %s\n%s", parsed.error.c_str(), usage_text);
        return exit_trouble;
    }
    const Options& options = *parsed.options;
    if (options.help) {
        platform::write_text(out, usage_text);
        return exit_complete;
    }
    // The directory is opened before anything is read: a run that cannot write stops at once.
    std::unique_ptr<platform::WholeFileDirectory> directory;
    if (!options.check) {
        auto opened = services.outputs.open_directory(options.directory);
        if (!opened) {
            platform::print_log(errors, "partjoin: cannot write into %s: %s\n", options.directory.c_str(),
                                opened.error().reason.c_str());
            return exit_trouble;
        }
        directory = std::move(*opened);
    }

    JoinedFiles files;
    PartScanner scanner(files);
    int code = exit_complete;
    const std::vector<std::string> inputs =
        options.inputs.empty() ? std::vector<std::string>{std::string(standard_input_name)} : options.inputs;
    for (const auto& input : inputs) {
        if (!read_input(input, services.inputs, scanner, errors)) {
            // The remaining inputs are still read, as they may hold whole files of their own.
            code = exit_trouble;
        }
    }
    // Called once after the last input and not after each, so a part cut at the end of one can go
    // on in the next. Without it a copy still open would be neither joined nor noted.
    scanner.end_of_input();

    if (files.files.empty()) {
        platform::write_text(out, nothing_found_report(files));
        // The codes rise with severity (complete 0, incomplete 1, trouble 2), so the larger one
        // wins: finding nothing after an unreadable input gives 2, not 1.
        return std::max(code, exit_incomplete);
    }
    for (const auto& file : files.files) {
        const Outcome outcome = is_complete(file) ? write_joined(file, options, directory.get()) : Outcome{};
        platform::write_text(out, file_report(file, outcome));
        code = std::max(code, exit_code_of(outcome));
    }
    return code;
}

} // namespace partjoin
