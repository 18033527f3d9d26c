#pragma once
// Finding ordinary files by a DOS pattern, as DOS find-first/find-next do with search
// attribute 0: read-only and archive files are found; hidden and system files,
// directories and volume labels are not. Each host only lists a directory's entries; the
// DOS rules (the template, the 8.3 names, matching, the order) are applied here, the same on
// every host.

#include "platform/result.h"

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

/// Where a listing hands a directory's entries, one at a time.
struct ListingSink {
    virtual ~ListingSink() = default;
    /// Whether the entry `name` is wanted. Asked before anything else is looked at: telling
    /// whether an entry is an ordinary file can cost a look at the file itself.
    virtual bool wants(std::string_view name) = 0;
    /// A wanted entry that is an ordinary file.
    virtual void take(std::string_view name) = 0;
};

/// The directories a search looks into.
struct DirectorySearch {
    virtual ~DirectorySearch() = default;
    /// Goes once through `directory`, offering the name of every entry to `sink` and handing
    /// it each wanted one that is an ordinary file. The failure, with the system's reason, when
    /// the directory cannot be read.
    virtual Status list_files(std::string_view directory, ListingSink& sink) = 0;
};

/// The host's directories. An ordinary file is a regular file (a symbolic link counts by its
/// target); on Windows also not marked hidden or system.
struct HostDirectorySearch final : DirectorySearch {
    Status list_files(std::string_view directory, ListingSink& sink) override;
};

/// The ordinary files in `directory` whose names are valid 8.3 names matching `pattern` under
/// the DOS wildcard template, sorted byte-wise by DOS name. Names that differ only in case are
/// one file, served by the byte-wise smallest host name. A pattern that makes no template
/// matches nothing and lists nothing.
Result<std::vector<FoundFile>> find_files(DirectorySearch& search, std::string_view directory,
                                          std::string_view pattern);

/// Puts what a search collected in order: sorted by DOS name, and of the entries that share
/// one DOS name only the byte-wise smallest host name kept.
void order_found_files(std::vector<FoundFile>& files);

} // namespace platform
