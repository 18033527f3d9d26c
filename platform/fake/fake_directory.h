#pragma once
// An in-memory directory tree for tests: each directory holds the DOS names of its
// ordinary files; every search is recorded.

#include "platform/dir_search.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

struct FakeDirectorySearch final : DirectorySearch {
    std::vector<std::string> find_files(std::string_view path) override;

    std::map<std::string, std::vector<std::string>> directories; ///< directory -> DOS names
    std::vector<std::string> searched;                           ///< every path searched, in order
};

} // namespace platform
