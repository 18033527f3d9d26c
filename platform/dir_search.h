#pragma once
// Finding ordinary files by a DOS pattern, as DOS find-first/find-next do with search
// attribute 0: read-only and archive files are found; hidden and system files,
// directories and volume labels are not.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DirectorySearch {
    virtual ~DirectorySearch() = default;
    /// The ordinary files in the directory named by `path` up to its last '/', whose names
    /// match the last component under the DOS wildcard template: upper-case 8.3 names,
    /// sorted byte-wise, each once. No match, or a directory that does not exist or cannot
    /// be read, gives an empty list.
    virtual std::vector<std::string> find_files(std::string_view path) = 0;
};

/// The host's directories. An entry is a regular file (a symbolic link counts by its target)
/// whose name is a valid 8.3 name; names that differ only in case are one entry, served by
/// the byte-wise smallest host name.
struct HostDirectorySearch final : DirectorySearch {
    std::vector<std::string> find_files(std::string_view path) override;
};

/// The host path of the file that `path` names when its last component is compared as DOS
/// compares names (ignoring case): the entry `HostDirectorySearch` would report under that
/// name. `path` unchanged when there is no such entry.
std::string resolve_dos_path(std::string_view path);

} // namespace platform
