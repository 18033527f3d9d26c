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
    std::optional<std::string> create(const std::string& parent, std::string& error) override;
    std::optional<std::string> read_file(const std::string& directory, std::string_view name) override;
    void remove(const std::string& directory) override;
    std::string readable_directory_problem(const std::string& directory) override;

    /// Directories by path, each with its files by host name.
    std::map<std::string, std::map<std::string, std::string>> directories;
    /// Every read_file() call: directory and name.
    std::vector<std::pair<std::string, std::string>> reads;
    /// Parents under which create() fails, and directories that cannot be read.
    std::set<std::string> refuse_create;
    std::set<std::string> unreadable;
    int created = 0;
};

} // namespace platform
