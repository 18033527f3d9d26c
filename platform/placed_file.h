#pragma once
// Files that appear under their name only once they are whole, the same on every host. Each is
// written under a hidden temporary name of this process beside its own, ".NAME.PID-N", then
// closed and renamed into place; on every failure, and when the writer gives it up, the
// temporary is removed. From its creation to its placing or removal the temporary is guarded:
// should a stop end the process meanwhile (SIGTERM, SIGINT, SIGHUP; on Windows Ctrl+C or the
// console closing), it is removed first. The order of these steps is kept here; a host gives
// only its system calls, through `TemporaryDirectory`.

#include "platform/files.h"
#include "platform/result.h"
#include "platform/whole_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

/// Attempts at a free temporary name before creating is given up.
inline constexpr int temporary_name_attempts = 100;

/// A file the host holds open for writing, under its temporary name.
struct HostFile {
    virtual ~HostFile() = default; ///< closes the file when it is still open
    /// Writes every piece, in order, each whole.
    virtual Status write(std::span<const std::string_view> pieces) = 0;
    /// Gives the file what the placed file shows (its time of last change from `dos_date_time`
    /// when given and a real moment; on Windows, no longer hidden) and closes it; a close that
    /// fails is a failure.
    virtual Status close(std::optional<std::uint32_t> dos_date_time) = 0;
};

/// The system calls of one host in one directory that it holds open.
struct TemporaryDirectory {
    virtual ~TemporaryDirectory() = default;
    /// Creates the file `temporary`, new (of kind `exists` when the name is taken), open for
    /// writing, and guards it: both as one step, so that no stop comes between them.
    virtual Result<std::unique_ptr<HostFile>> create_guarded(const std::string& temporary) = 0;
    /// Renames `temporary` to `name` and ends its guard, as one step. With Existing::keep a file
    /// already there stays as it is, and the failure is of kind `exists`.
    virtual Status place(const std::string& temporary, const std::string& name, Existing existing) = 0;
    /// Removes `temporary` and ends its guard.
    virtual void remove(const std::string& temporary) = 0;
    /// The characters that part the components of a path on this host.
    virtual std::string_view separators() const = 0;
    /// This process's number, which its temporary names carry.
    virtual unsigned long process_id() const = 0;
};

/// A file on its way to its name in a directory: under its temporary name until it is placed.
/// Destroyed before, it is closed and its temporary removed.
struct PendingFile {
    PendingFile(TemporaryDirectory& directory, std::string temporary, std::string name, std::unique_ptr<HostFile> file);
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    TemporaryDirectory* directory; ///< none once the file is placed or removed
    std::string temporary;
    std::string name;
    std::unique_ptr<HostFile> file;
};

/// The temporary name of attempt `attempt` at a file `name` of the process `process_id`.
std::string temporary_name(std::string_view name, unsigned long process_id, int attempt);

/// Starts the file that is to be `name` (one component of a path) in `directory`, under the first
/// temporary name not taken. "Invalid argument" for a name that is empty, "." or "..", or holds
/// a separator; "File exists" (of kind `system`) when every temporary name is taken.
Result<PendingFile> create_pending(TemporaryDirectory& directory, std::string_view name);

/// Writes `pieces` to the file; a failure is of kind `write_failed`, and the file stays pending.
Status write_pending(PendingFile& pending, std::span<const std::string_view> pieces);

/// Closes the file and puts it under its name. On a failure the temporary is removed and nothing
/// is left under any name: of kind `write_failed` when the file could not be closed as it is to
/// be placed, else the failure of the placing (of kind `exists` when a file is kept).
Status place_pending(PendingFile& pending, std::optional<std::uint32_t> dos_date_time, Existing existing);

/// The output directory of a run over `directory`, which it holds (and with it the run's turn
/// at the directory) until it goes.
std::unique_ptr<OutputDirectory> placed_output_directory(std::unique_ptr<TemporaryDirectory> directory);

/// The directory of whole files over `directory`, which it holds until it goes.
std::unique_ptr<WholeFileDirectory> placed_whole_file_directory(std::unique_ptr<TemporaryDirectory> directory);

} // namespace platform
