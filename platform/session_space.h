#pragma once
// The private directory of one session: made fresh under the output directory and held open
// from then on, readable by its owner only, the only place part files are sent from, and
// removed with all it holds. Everything in it is done through the directory held, never by
// its path, so that no one can swap a directory or a link in under the session.

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A file of the session directory longer than this is not read (a part file is about 10 KiB).
inline constexpr std::size_t session_file_size_max = 262144;

struct CreatedSession {
    std::string path;               ///< the session directory, for the log
    std::string programs_path;      ///< where in it the programs run: the same or below it
    std::vector<std::string> swept; ///< the directories of ended sessions that were removed first
};

struct SessionSpace {
    virtual ~SessionSpace() = default;
    /// Makes this session's directory under `parent`, of mode 0700, and holds it, with a lock that
    /// tells every other session that this one lives. First the directories of sessions that
    /// are gone (whose lock can be taken) are removed. An error of kind `unsafe` when others may
    /// write `parent` and it has no sticky bit; of kind `system` when it cannot be made.
    virtual Result<CreatedSession> create(const std::string& parent) = 0;
    /// The bytes of the regular file of the session directory whose name equals `name` ignoring
    /// case; none when there is no such file (a link, a directory or a device does not count),
    /// or when it is longer than `session_file_size_max`.
    virtual std::optional<std::string> read_file(std::string_view name) = 0;
    /// Notes which files the session directory holds now.
    virtual void note_files() = 0;
    /// Removes every file made or replaced since `note_files`: what a program that failed left.
    virtual void remove_new_files() = 0;
    /// The bytes the files of the session directory hold together.
    virtual std::uint64_t used_bytes() = 0;
    /// Removes the session directory and everything in it.
    virtual void remove() = 0;
    /// Success when `directory` is a directory whose entries can be read; else the system's reason.
    virtual Status check_readable(const std::string& directory) = 0;
};

/// The session directory on the host's own file system.
struct HostSessionSpace final : SessionSpace {
    HostSessionSpace();
    ~HostSessionSpace() override;
    HostSessionSpace(const HostSessionSpace&) = delete;
    HostSessionSpace& operator=(const HostSessionSpace&) = delete;

    Result<CreatedSession> create(const std::string& parent) override;
    std::optional<std::string> read_file(std::string_view name) override;
    void note_files() override;
    void remove_new_files() override;
    std::uint64_t used_bytes() override;
    void remove() override;
    Status check_readable(const std::string& directory) override;

    /// The directory the programs of the session run in, held open; -1 before `create`.
    int programs_directory() const;

    struct Held; ///< the directories held, the host's own
    std::unique_ptr<Held> held;
};

} // namespace platform
