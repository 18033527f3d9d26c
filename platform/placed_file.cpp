/*
 * Carries a file from a temporary name to its final one: create_pending opens it, write_pending
 * fills it, place_pending closes and renames it, in that order. The output directory and the
 * whole-file directory both go through these steps, the first with buffered writes spread over
 * time, the second in a single call. PendingFile carries the state between steps: a null file
 * takes no more bytes, a null directory leaves nothing to remove. It points to its directory
 * without owning it, so the directory must outlive it.
 */
#include "platform/placed_file.h"
#include "platform/system_error.h"
#include "platform/write_buffer.h"

#include <cerrno>
#include <utility>

namespace platform {
namespace {

// With separators "/\", the name "sub/a" is refused, as it would lead out of the directory.
bool is_entry_name(std::string_view name, std::string_view separators)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(separators) == std::string_view::npos;
}

// Changes the kind but keeps the host's reason, which callers still show.
Error write_failure(Error error)
{
    error.kind = ErrorKind::write_failed;
    return error;
}

// Closes the file and removes its temporary: the end of a file that is not to be placed.
void drop(PendingFile& pending)
{
    // The file is closed before its name is removed. Clearing the directory makes a second call do
    // nothing, such as the destructor's after a failed placing.
    pending.file.reset();
    if (pending.directory != nullptr) {
        std::exchange(pending.directory, nullptr)->remove(pending.temporary);
    }
}

// Bytes gather in a buffer of the asked size and go to the temporary file whenever it is full;
// the first write that fails is kept for the close.
struct PlacedOutputFile final : OutputFile {
    PlacedOutputFile(PendingFile pending, std::size_t buffer_size) : pending(std::move(pending)), buffer(buffer_size) {}

    bool write_bytes(std::string_view bytes) override
    {
        return buffer.add(bytes, [this](std::string_view piece) { return write_piece(piece); });
    }

    Status close_into_place() override
    {
        // The last bytes may still be in the buffer and must reach the file before it is closed.
        if (!buffer.flush([this](std::string_view piece) { return write_piece(piece); })) {
            drop(pending);
            return failure;
        }
        return place_pending(pending, std::nullopt, Existing::replace);
    }

    bool write_piece(std::string_view piece)
    {
        const std::string_view pieces[] = {piece};
        Status written = write_pending(pending, pieces);
        // `failure` tests true while it still holds success, so the first failed write is stored
        // and a later one does not replace it.
        if (!written && failure) {
            failure = std::move(written);
            return false;
        }
        return written.ok();
    }

    PendingFile pending;
    WriteBuffer buffer;
    Status failure;
};

struct PlacedOutputDirectory final : OutputDirectory {
    explicit PlacedOutputDirectory(std::unique_ptr<TemporaryDirectory> directory) : directory(std::move(directory)) {}

    Result<std::unique_ptr<OutputFile>> create_output(std::string_view name, std::size_t buffer_size) override
    {
        auto pending = create_pending(*directory, name);
        if (!pending) {
            return pending.error();
        }
        return std::unique_ptr<OutputFile>(std::make_unique<PlacedOutputFile>(std::move(*pending), buffer_size));
    }

    std::unique_ptr<TemporaryDirectory> directory;
};

struct PlacedWholeFileDirectory final : WholeFileDirectory {
    explicit PlacedWholeFileDirectory(std::unique_ptr<TemporaryDirectory> directory) : directory(std::move(directory))
    {}

    Status write_pieces(std::string_view name, std::span<const std::string_view> pieces,
                        std::optional<std::uint32_t> dos_date_time, Existing existing) override
    {
        auto pending = create_pending(*directory, name);
        if (!pending) {
            return pending.error();
        }
        // Returning here destroys `pending`, and its destructor removes the temporary.
        if (Status written = write_pending(*pending, pieces); !written) {
            return written;
        }
        return place_pending(*pending, dos_date_time, existing);
    }

    std::unique_ptr<TemporaryDirectory> directory;
};

} // namespace

PendingFile::PendingFile(TemporaryDirectory& directory, std::string temporary, std::string name,
                         std::unique_ptr<HostFile> file)
    : directory(&directory), temporary(std::move(temporary)), name(std::move(name)), file(std::move(file))
{}

// The source is left without directory or file, so its destructor neither closes nor removes what
// has moved on.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : directory(std::exchange(other.directory, nullptr)), temporary(std::move(other.temporary)),
      name(std::move(other.name)), file(std::move(other.file))
{}

PendingFile::~PendingFile()
{
    drop(*this);
}

std::string temporary_name(std::string_view name, unsigned long process_id, int attempt)
{
    // For "test.bin", process 42 and attempt 0 this gives ".test.bin.42-0".
    return '.' + std::string(name) + '.' + std::to_string(process_id) + '-' + std::to_string(attempt);
}

Result<PendingFile> create_pending(TemporaryDirectory& directory, std::string_view name)
{
    // Checked before the host is asked for anything, so a bad name creates no file.
    if (!is_entry_name(name, directory.separators())) {
        return errno_error(EINVAL);
    }
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        std::string temporary = temporary_name(name, directory.process_id(), attempt);
        auto created = directory.create_guarded(temporary);
        if (created) {
            return PendingFile(directory, std::move(temporary), std::string(name), std::move(*created));
        }
        // Another number helps only when the name was taken; a failure such as a denied permission
        // would just repeat.
        if (created.error().kind != ErrorKind::exists) {
            return created.error();
        }
    }
    // Every name taken is this process's own trouble, not a file that is to be kept.
    return errno_error(EEXIST);
}

Status write_pending(PendingFile& pending, std::span<const std::string_view> pieces)
{
    if (!pending.file) {
        return write_failure(errno_error(EBADF)); // closed already: placed, or given up after a failure
    }
    if (Status written = pending.file->write(pieces); !written) {
        return write_failure(written.error());
    }
    return {};
}

Status place_pending(PendingFile& pending, std::optional<std::uint32_t> dos_date_time, Existing existing)
{
    if (!pending.file) {
        return write_failure(errno_error(EBADF));
    }
    Status closed = pending.file->close(dos_date_time);
    // The file object goes whether or not the close worked, so a later write or placing gets
    // EBADF.
    pending.file.reset();
    if (!closed) {
        drop(pending);
        return write_failure(closed.error());
    }
    Status placed = pending.directory->place(pending.temporary, pending.name, existing);
    if (!placed) {
        drop(pending);
        return placed;
    }
    // The temporary has been renamed by now; with no directory set, the destructor does not try to
    // remove it.
    pending.directory = nullptr;
    return {};
}

std::unique_ptr<OutputDirectory> placed_output_directory(std::unique_ptr<TemporaryDirectory> directory)
{
    return std::make_unique<PlacedOutputDirectory>(std::move(directory));
}

std::unique_ptr<WholeFileDirectory> placed_whole_file_directory(std::unique_ptr<TemporaryDirectory> directory)
{
    return std::make_unique<PlacedWholeFileDirectory>(std::move(directory));
}

} // namespace platform
