#include "platform/session_space.h"
#include "platform/dos_rules.h"
#include "platform/path.h"
#include "platform/posix/descriptor.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>

namespace platform {
namespace {

using posix::UniqueFd;

// A session directory is "session-" and six letters or digits, as mkdtemp makes them.
constexpr std::string_view session_prefix = "session-";
constexpr std::size_t session_name_letters = 6;
// It is made under this prefix instead and takes its name only once it is locked, so that no
// sweep ever sees a live session's directory unlocked.
constexpr std::string_view staging_prefix = ".session-";
// One left under the staging name (its session ended between making and naming it) is swept
// only when older than this: a live one keeps that name for a moment only.
constexpr int staging_age_s = 60;
// Attempts at a fresh name before the session directory is given up.
constexpr int create_attempts = 100;
// Inside the session directory, which holds the lock: where the programs run and the parts lie.
// (A program may take its own lock on the directory it writes into; it must not be this one.)
constexpr const char* programs_subdirectory = "parts";

UniqueFd open_directory_at(int parent, const char* name)
{
    return UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A stream over the entries of the directory held as `directory`, from the first: its own
// open file, since a duplicated descriptor would share (and move) the held one's position.
posix::UniqueDir list_entries(int directory)
{
    return posix::open_dir_stream(open_directory_at(directory, "."));
}

bool same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `name` in `parent` is still the directory held as `held`.
bool still_named(int parent, const char* name, int held)
{
    struct stat named {};
    struct stat own {};
    return ::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(held, &own) == 0
           && same_file(named, own) && own.st_nlink > 0;
}

// Removes everything in the directory held as `directory`, depth first, never following a link.
void empty_directory(int directory)
{
    auto stream = list_entries(directory);
    if (!stream) {
        return;
    }
    while (const dirent* entry = ::readdir(stream.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (::unlinkat(directory, name, 0) == 0 || errno != EISDIR) {
            continue;
        }
        if (const UniqueFd inner = open_directory_at(directory, name)) {
            empty_directory(inner.get());
        }
        ::unlinkat(directory, name, AT_REMOVEDIR);
    }
}

// Removes the directory `name` of `parent`, held as `held`, with all it holds.
void remove_directory(int parent, const std::string& name, int held)
{
    empty_directory(held);
    if (still_named(parent, name.c_str(), held)) {
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
}

bool is_named(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + session_name_letters && name.starts_with(prefix);
}

// Removes the directories of sessions that are gone: ours (the same owner), and their lock free.
std::vector<std::string> sweep(int parent)
{
    std::vector<std::string> swept;
    auto stream = list_entries(parent);
    if (!stream) {
        return swept;
    }
    while (const dirent* entry = ::readdir(stream.get())) {
        const bool staging = is_named(entry->d_name, staging_prefix);
        if (!staging && !is_named(entry->d_name, session_prefix)) {
            continue;
        }
        const UniqueFd directory = open_directory_at(parent, entry->d_name);
        struct stat status {};
        if (!directory || ::fstat(directory.get(), &status) != 0 || status.st_uid != ::geteuid()
            || (staging && ::time(nullptr) - status.st_ctime < staging_age_s)
            || ::flock(directory.get(), LOCK_EX | LOCK_NB) != 0
            || !still_named(parent, entry->d_name, directory.get())) {
            // Locked by its live session, or removed by it meanwhile: nothing to sweep.
            continue;
        }
        remove_directory(parent, entry->d_name, directory.get());
        swept.emplace_back(entry->d_name);
    }
    return swept;
}

std::string fresh_letters()
{
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device random;
    std::string chosen;
    for (std::size_t i = 0; i < session_name_letters; ++i) {
        chosen += letters[random() % letters.size()];
    }
    return chosen;
}

// Gives the locked directory `staging` of `parent` its session's name, never in place of another
// one; 0, or the error number. Where the file system cannot rename without replacing, an empty
// directory of that name would be replaced: none is made but by a session, under its own letters.
int name_session(int parent, const std::string& staging, const std::string& name)
{
    if (::renameat2(parent, staging.c_str(), parent, name.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno == EINVAL && ::renameat(parent, staging.c_str(), parent, name.c_str()) == 0) {
        return 0;
    }
    return errno;
}

// The regular file `name` of the directory `listing`, if it is not too long to read.
std::optional<std::string> read_regular_file(int listing, const char* name)
{
    const UniqueFd file(::openat(listing, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)
        || static_cast<std::uint64_t>(status.st_size) > session_file_size_max) {
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) {
            return content;
        }
        if (got < 0 && errno != EINTR) {
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
        if (content.size() > session_file_size_max) {
            return std::nullopt;
        }
    }
}

// The regular files of a directory, by name, with their inode numbers.
std::map<std::string, ino_t> files_of(int directory)
{
    std::map<std::string, ino_t> files;
    auto stream = list_entries(directory);
    while (stream) {
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            break;
        }
        struct stat status {};
        if (::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(status.st_mode)) {
            files.emplace(entry->d_name, status.st_ino);
        }
    }
    return files;
}

} // namespace

struct HostSessionSpace::Held {
    UniqueFd parent;   ///< SERVOUTDIR
    std::string name;  ///< the session directory's name in it
    UniqueFd session;  ///< the session directory, locked
    UniqueFd programs; ///< the directory inside it where the programs run
    std::map<std::string, ino_t> noted;
};

HostSessionSpace::HostSessionSpace() : held(std::make_unique<Held>()) {}

HostSessionSpace::~HostSessionSpace() = default;

Result<CreatedSession> HostSessionSpace::create(const std::string& parent_path)
{
    UniqueFd parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!parent || ::fstat(parent.get(), &status) != 0) {
        return last_errno_error();
    }
    // Where others may write and cannot be kept from renaming what is ours, a directory of
    // theirs could take the place of the session's before it is held.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0) {
        return Error{ErrorKind::unsafe, "others may write it and it has no sticky bit"};
    }
    CreatedSession created{{}, {}, sweep(parent.get())};
    for (int attempt = 0; attempt < create_attempts; ++attempt) {
        const std::string letters = fresh_letters();
        const std::string staging = std::string(staging_prefix) + letters;
        const std::string name = std::string(session_prefix) + letters;
        if (::mkdirat(parent.get(), staging.c_str(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return last_errno_error();
        }
        UniqueFd session = open_directory_at(parent.get(), staging.c_str());
        if (!session || ::flock(session.get(), LOCK_EX | LOCK_NB) != 0
            || !still_named(parent.get(), staging.c_str(), session.get())) {
            continue;
        }
        if (::fchmod(session.get(), 0700) != 0 || ::mkdirat(session.get(), programs_subdirectory, 0700) != 0) {
            const Error failure = last_errno_error();
            remove_directory(parent.get(), staging, session.get());
            return failure;
        }
        UniqueFd programs = open_directory_at(session.get(), programs_subdirectory);
        if (!programs) {
            const Error failure = last_errno_error();
            remove_directory(parent.get(), staging, session.get());
            return failure;
        }
        // Locked and whole: now the sweeps may see it.
        if (const int number = name_session(parent.get(), staging, name); number != 0) {
            remove_directory(parent.get(), staging, session.get());
            if (number == EEXIST) {
                continue;
            }
            return errno_error(number);
        }
        created.path = join_path(parent_path, name);
        created.programs_path = join_path(created.path, programs_subdirectory);
        held->parent = std::move(parent);
        held->name = name;
        held->session = std::move(session);
        held->programs = std::move(programs);
        return created;
    }
    return Error{ErrorKind::system, "no fresh name for a session directory"};
}

std::optional<std::string> HostSessionSpace::read_file(std::string_view name)
{
    if (!held->programs) {
        return std::nullopt;
    }
    // The programs write lower-case names: that one is tried first, then every entry is
    // compared, which costs a pass over the directory for each part.
    const int listing = held->programs.get();
    auto bytes = read_regular_file(listing, dos::lower_ascii(name).c_str());
    if (bytes) {
        return bytes;
    }
    auto stream = list_entries(listing);
    const std::string wanted = dos::upper_ascii(name);
    while (stream) {
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            break;
        }
        if (dos::upper_ascii(entry->d_name) == wanted && (bytes = read_regular_file(listing, entry->d_name))) {
            break;
        }
    }
    return bytes;
}

void HostSessionSpace::note_files()
{
    held->noted = held->programs ? files_of(held->programs.get()) : std::map<std::string, ino_t>{};
}

void HostSessionSpace::remove_new_files()
{
    if (!held->programs) {
        return;
    }
    for (const auto& [name, inode] : files_of(held->programs.get())) {
        const auto noted = held->noted.find(name);
        if (noted == held->noted.end() || noted->second != inode) {
            ::unlinkat(held->programs.get(), name.c_str(), 0);
        }
    }
}

std::uint64_t HostSessionSpace::used_bytes()
{
    std::uint64_t used = 0;
    auto stream = held->programs ? list_entries(held->programs.get()) : posix::UniqueDir();
    while (stream) {
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            break;
        }
        struct stat status {};
        if (::fstatat(held->programs.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode)) {
            used += static_cast<std::uint64_t>(status.st_size);
        }
    }
    return used;
}

void HostSessionSpace::remove()
{
    if (held->session) {
        held->programs.reset();
        remove_directory(held->parent.get(), held->name, held->session.get());
    }
    *held = Held{};
}

Status HostSessionSpace::check_readable(const std::string& directory)
{
    UniqueFd opened(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) {
        return last_errno_error();
    }
    auto stream = posix::open_dir_stream(std::move(opened));
    if (!stream) {
        return last_errno_error();
    }
    errno = 0;
    ::readdir(stream.get());
    if (errno != 0) {
        return last_errno_error();
    }
    return {};
}

int HostSessionSpace::programs_directory() const
{
    return held->programs.get();
}

} // namespace platform
