#include "platform/fake/fake_programs.h"

namespace platform {

ProgramOutcome FakeProgramRunner::run(const ProgramCall& call)
{
    calls.push_back(call);
    const auto script = scripts.find(call.path);
    if (script == scripts.end()) {
        ProgramOutcome missing;
        missing.start_error = "No such file or directory";
        return missing;
    }
    if (space != nullptr) {
        for (const auto& setting : call.environment) {
            if (setting.starts_with("SERVOUTDIR=")) {
                const auto directory = space->directories.find(setting.substr(11));
                if (directory != space->directories.end()) {
                    for (const auto& [name, bytes] : script->second.writes) {
                        directory->second[name] = bytes;
                    }
                }
            }
        }
    }
    return script->second.outcome;
}

} // namespace platform
