#pragma once
// Session directories in memory, for tests: their files, every read asked for, and faults.

#include "platform/session_space.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct FakeSessionSpace final : SessionSpace {
    Result<CreatedSession> create(const std::string& parent) override;
    std::optional<std::string> read_file(std::string_view name) override;
    void note_files() override;
    void remove_new_files() override;
    std::uint64_t used_bytes() override;
    void remove() override;
    Status check_readable(const std::string& directory) override;

    /// Directories by path, each with its files by host name.
    std::map<std::string, std::map<std::string, std::string>> directories;
    /// The session directory made by the last create(); empty before, and after remove().
    std::string current;
    /// Every read_file() call: the session directory and the name.
    std::vector<std::pair<std::string, std::string>> reads;
    /// Parents under which create() fails, those it refuses as unsafe, and directories that cannot be read.
    std::set<std::string> refuse_create;
    std::set<std::string> unsafe;
    std::set<std::string> unreadable;
    /// Directories of ended sessions that create() sweeps away.
    std::set<std::string> ended_sessions;
    int created = 0;
    std::map<std::string, std::string> noted;
};

} // namespace platform
