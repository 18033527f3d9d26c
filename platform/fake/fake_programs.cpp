/*
 * Replays a scripted program: the call is recorded, files are written, error lines are handed
 * over, then output goes out piece by piece. The taker's answer to each piece can cut the output
 * short or change how the run ends.
 */
#include "platform/fake/fake_programs.h"

#include <algorithm>

namespace platform {

Result<ProgramOutcome> FakeProgramRunner::run(const ProgramCall& call, ProgramOutput& output)
{
    calls.push_back(call);
    takings.clear();
    const auto script = scripts.find(call.path);
    if (script == scripts.end()) {
        return Error{ErrorKind::system, "No such file or directory"};
    }
    if (space != nullptr && call.in_session_directory && !space->current.empty()) {
        for (const auto& [name, bytes] : script->second.writes) {
            space->directories[space->current][name] = bytes;
        }
    }
    std::string_view errors = script->second.errors;
    while (!errors.empty()) {
        const auto newline = errors.find('\n');
        output.take_error_line(errors.substr(0, newline));
        errors.remove_prefix(newline == std::string_view::npos ? errors.size() : newline + 1);
    }
    std::string_view printed = script->second.output;
    // At least 1, so that a scripted size of 0 still gets through the output instead of looping
    // forever.
    const std::size_t piece = std::max<std::size_t>(1, std::min(script->second.piece, program_output_block));
    while (!printed.empty()) {
        takings.push_back(output.take_output(printed.substr(0, piece)));
        printed.remove_prefix(std::min(piece, printed.size()));
        // Dropping the rest keeps the scripted outcome, whereas `end_now` replaces it.
        if (takings.back() == Taking::drop_rest) {
            break;
        }
        if (takings.back() == Taking::end_now) {
            return ProgramOutcome{ProgramEnd::ended_by_host, -1};
        }
    }
    return script->second.outcome;
}

} // namespace platform
