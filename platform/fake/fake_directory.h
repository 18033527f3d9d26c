#pragma once
// An in-memory directory tree for tests: each directory holds the host names of its
// ordinary files, searched under the same DOS rules as the host's; every search is recorded.

#include "platform/dir_search.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

struct FakeDirectorySearch final : DirectorySearch {
    SearchResult find_files(std::string_view directory, std::string_view pattern) override;

    struct Search {
        std::string directory;
        std::string pattern;
        friend bool operator==(const Search&, const Search&) = default;
    };

    std::map<std::string, std::vector<std::string>> directories; ///< directory -> host names of its files
    std::vector<Search> searched;                                ///< every search, in order
};

} // namespace platform
