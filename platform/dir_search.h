#pragma once
// Finding ordinary files by a DOS pattern, as DOS find-first/find-next do with search
// attribute 0: read-only and archive files are found; hidden and system files,
// directories and volume labels are not.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One file a search found: the name DOS would show, and the entry that holds it.
struct FoundFile {
    std::string dos_name;  ///< upper-case 8.3 name
    std::string host_name; ///< the directory entry's own name, to open the file by
    friend bool operator==(const FoundFile&, const FoundFile&) = default;
};

/// What a search of one directory found.
struct SearchResult {
    std::vector<FoundFile> files; ///< sorted byte-wise by DOS name, each DOS name once
    std::string failure;          ///< the system's reason when the directory could not be read; empty otherwise
};

struct DirectorySearch {
    virtual ~DirectorySearch() = default;
    /// The ordinary files in `directory` whose names match `pattern` under the DOS wildcard
    /// template. No match, a pattern that makes no template, or a directory that does not
    /// exist or cannot be read gives no files.
    virtual SearchResult find_files(std::string_view directory, std::string_view pattern) = 0;
};

/// The host's directories. An entry is a regular file (a symbolic link counts by its target)
/// whose name is a valid 8.3 name; names that differ only in case are one entry, served by
/// the byte-wise smallest host name. One pass over the directory per search.
struct HostDirectorySearch final : DirectorySearch {
    SearchResult find_files(std::string_view directory, std::string_view pattern) override;
};

/// Puts what a search collected in order: sorted by DOS name, and of the entries that share
/// one DOS name only the byte-wise smallest host name kept.
void order_found_files(std::vector<FoundFile>& files);

} // namespace platform
