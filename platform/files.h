#pragma once
// The file services of a DOS program on the host: reading a file as raw bytes with the
// DOS date and time of its last change, and writing files that appear under their name
// only once they are whole.

#include "platform/dos_rules.h"
#include "platform/result.h"
#include "platform/text_out.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

/// A file open for reading raw bytes, front to back.
struct InputFile {
    virtual ~InputFile() = default;
    /// Reads the next bytes into `buffer`: how many were read, 0 at the end of the file; the
    /// system's reason when a read fails.
    virtual Result<std::size_t> read(std::span<unsigned char> buffer) = 0;
    /// The file's length in bytes when it was opened.
    virtual std::uint64_t length() const = 0;
    /// DOS date (high 16 bits) and time (low 16 bits) of the last change, in local time; the
    /// failure when it cannot be read or lies outside the years 1980 to 2107.
    virtual Result<std::uint32_t> dos_date_time() const = 0;
};

/// `when`, a local time of a file's last change, in DOS form; the failure when it lies outside
/// the years 1980 to 2107, which DOS cannot hold.
Result<std::uint32_t> dos_date_time_of(const dos::CalendarTime& when);

/// A file being written. Its bytes are kept aside until `close_into_place`; destroying it
/// before then removes them, so a file that is not whole never appears under its name.
struct OutputFile : ByteSink {
    /// Ends writing and puts the file under its name, replacing any file there. On a failure
    /// nothing is left under any name: of kind `write_failed` when a write, the final flush or
    /// the close failed, else the file could not be put under its name.
    virtual Status close_into_place() = 0;
};

/// A directory opened once for the files of one run: every file is created, written and put
/// in place relative to it, so a directory later put under its path changes nothing. While it
/// is open, other runs that open the same directory wait: runs into one directory take turns.
struct OutputDirectory {
    virtual ~OutputDirectory() = default;
    /// Starts the file that is to be `name` (one path component) in this directory, its bytes
    /// gathered in a buffer of `buffer_size` bytes; the failure when it cannot be created. One
    /// file is written at a time: should SIGTERM, SIGINT or SIGHUP end the process meanwhile,
    /// the bytes kept aside are removed first.
    virtual Result<std::unique_ptr<OutputFile>> create_output(std::string_view name, std::size_t buffer_size) = 0;
};

struct FileService {
    virtual ~FileService() = default;
    /// Opens the regular file at exactly `path` (a host name, as a directory search found it)
    /// for raw reading. Of kind `not_a_file` when the name opens but is no regular file: "Is a
    /// directory", or "not a regular file" for a device or a FIFO.
    virtual Result<std::unique_ptr<InputFile>> open_input(std::string_view path) = 0;
    /// Opens the directory `path` for writing files into, then waits until no other run holds
    /// it. Refused when it is missing, no directory, or not writable, and (of kind
    /// `is_input_directory`) when it is the directory `input_directory`, on POSIX the same device
    /// and inode.
    virtual Result<std::unique_ptr<OutputDirectory>> open_output_directory(std::string_view path,
                                                                           std::string_view input_directory) = 0;
};

/// The host's files. An output file is written under a hidden temporary name beside its
/// final name, unique to this process, and renamed into place when it is whole.
struct HostFileService final : FileService {
    Result<std::unique_ptr<InputFile>> open_input(std::string_view path) override;
    Result<std::unique_ptr<OutputDirectory>> open_output_directory(std::string_view path,
                                                                   std::string_view input_directory) override;
};

} // namespace platform
