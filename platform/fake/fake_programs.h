#pragma once
// Programs that answer from a script, for tests: what each prints, how it ends, and the
// files it writes into the SERVOUTDIR of its environment.

#include "platform/fake/fake_session_space.h"
#include "platform/programs.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

struct FakeProgramRunner final : ProgramRunner {
    ProgramOutcome run(const ProgramCall& call) override;

    struct Script {
        ProgramOutcome outcome;
        std::map<std::string, std::string> writes; ///< files put into SERVOUTDIR, by name
    };
    /// By program path; a path without a script cannot be started.
    std::map<std::string, Script> scripts;
    /// Every call, in order.
    std::vector<ProgramCall> calls;
    /// Where the scripted files are written; none written when null.
    FakeSessionSpace* space = nullptr;
};

} // namespace platform
