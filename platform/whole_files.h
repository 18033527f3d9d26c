#pragma once
// Files written whole into one directory: each is written under a temporary name beside its own
// and renamed to it only when complete, with the time of its last change already set, so that an
// interrupted run leaves no half file. An existing file of the name is kept unless its
// replacement is asked for, with no moment in which a file put there meanwhile could be replaced.

#include "platform/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

/// What becomes of a file that is already there under the name.
enum class Existing { keep, replace };

struct WholeFileDirectory {
    virtual ~WholeFileDirectory() = default;
    /// Writes `pieces`, one after the other, as the file `name` (one path component) of this
    /// directory. Its time of last change is `dos_date_time` (DOS date in the high 16 bits, time
    /// in the low 16, local time) when given and a real moment. With Existing::keep, a file
    /// already there stays as it is and the error is of kind `exists`. On every failure nothing
    /// is left under any name.
    virtual Status write_pieces(std::string_view name, std::span<const std::string_view> pieces,
                                std::optional<std::uint32_t> dos_date_time, Existing existing) = 0;

    /// `write_pieces` of one piece.
    Status write_file(std::string_view name, std::string_view bytes, std::optional<std::uint32_t> dos_date_time,
                      Existing existing)
    {
        const std::string_view pieces[] = {bytes};
        return write_pieces(name, pieces, dos_date_time, existing);
    }
};

struct WholeFiles {
    virtual ~WholeFiles() = default;
    /// Opens the directory `path` once for the files of a run: each goes into this directory,
    /// even when another directory is put under its path meanwhile. Refused when it is missing,
    /// no directory, or not writable.
    virtual Result<std::unique_ptr<WholeFileDirectory>> open_directory(std::string_view path) = 0;
};

/// The host's directories. On POSIX a file is placed by rename(2), or without replacing by
/// renameat2(RENAME_NOREPLACE) (link and unlink where the file system has no such rename); on
/// Windows by MoveFileEx, with MOVEFILE_REPLACE_EXISTING only to replace. SIGTERM, SIGINT and
/// SIGHUP (on Windows the console's Ctrl+C and close) remove a temporary being written.
struct HostWholeFiles final : WholeFiles {
    Result<std::unique_ptr<WholeFileDirectory>> open_directory(std::string_view path) override;
};

} // namespace platform
