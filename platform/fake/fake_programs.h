#pragma once
// Programs that answer from a script, for tests: what each prints (handed on in pieces, as a
// real program's output comes), how it ends, and the files it writes into the session
// directory it runs in before it prints.

#include "platform/fake/fake_session_space.h"
#include "platform/programs.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct FakeProgramRunner final : ProgramRunner {
    Result<ProgramOutcome> run(const ProgramCall& call, ProgramOutput& output) override;

    struct Script {
        ProgramOutcome outcome;
        std::string output;                        ///< its standard output
        std::string errors;                        ///< its standard error
        std::map<std::string, std::string> writes; ///< files put into the session directory, by name
        std::size_t piece = program_output_block;  ///< the output is handed on in pieces of this size
    };
    /// By program path; a path without a script cannot be started.
    std::map<std::string, Script> scripts;
    /// Every call, in order.
    std::vector<ProgramCall> calls;
    /// Where the scripted files are written; none written when null.
    FakeSessionSpace* space = nullptr;
    /// What the taker of the output answered, piece by piece, in the last run.
    std::vector<Taking> takings;
};

} // namespace platform
