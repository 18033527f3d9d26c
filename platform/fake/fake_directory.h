#pragma once
// An in-memory directory tree for tests: each directory holds the host names of its
// ordinary files, listed in the order given; every listing is recorded.

#include "platform/dir_search.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

struct FakeDirectorySearch final : DirectorySearch {
    /// Lists the names of `directory`; a directory that is not there fails as the host's does.
    Status list_files(std::string_view directory, ListingSink& sink) override;

    std::map<std::string, std::vector<std::string>> directories; ///< directory -> host names of its files
    std::vector<std::string> listed;                             ///< every directory listed, in order
};

} // namespace platform
