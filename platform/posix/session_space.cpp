#include "platform/dos_rules.h"
#include "platform/session_space.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Removes everything in the open directory `descriptor` (which it closes), depth first.
void empty_directory(int descriptor)
{
    DIR* stream = ::fdopendir(descriptor);
    if (stream == nullptr) {
        ::close(descriptor);
        return;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (::unlinkat(descriptor, name, 0) == 0 || errno != EISDIR) {
            continue;
        }
        const int inner = ::openat(descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) {
            empty_directory(inner);
        }
        ::unlinkat(descriptor, name, AT_REMOVEDIR);
    }
    ::closedir(stream);
}

// The bytes of the regular file `name` of the open directory `listing`; none for anything else.
std::optional<std::string> read_regular_file(int listing, const char* name)
{
    const int file = ::openat(listing, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    struct stat status {};
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        std::string content;
        content.reserve(static_cast<std::size_t>(status.st_size));
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(file, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            content.append(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
        }
        if (got == 0) {
            bytes = std::move(content);
        }
    }
    ::close(file);
    return bytes;
}

} // namespace

std::optional<std::string> HostSessionSpace::create(const std::string& parent, std::string& error)
{
    std::string pattern = parent + "/session-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return pattern;
}

std::optional<std::string> HostSessionSpace::read_file(const std::string& directory, std::string_view name)
{
    const int listing = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return std::nullopt;
    }
    // The programs write lower-case names: that one is tried first, then every entry is
    // compared, which costs a pass over the directory for each part.
    const std::string lower = dos::lower_ascii(name);
    auto bytes = read_regular_file(listing, lower.c_str());
    if (bytes) {
        ::close(listing);
        return bytes;
    }
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
        ::close(listing);
        return std::nullopt;
    }
    const std::string wanted = dos::upper_ascii(name);
    while (const dirent* entry = ::readdir(stream)) {
        if (dos::upper_ascii(entry->d_name) == wanted && (bytes = read_regular_file(listing, entry->d_name))) {
            break;
        }
    }
    ::closedir(stream);
    return bytes;
}

void HostSessionSpace::remove(const std::string& directory)
{
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0) {
        empty_directory(descriptor);
    }
    ::rmdir(directory.c_str());
}

std::string HostSessionSpace::readable_directory_problem(const std::string& directory)
{
    DIR* stream = ::opendir(directory.c_str());
    if (stream == nullptr) {
        return std::strerror(errno);
    }
    errno = 0;
    ::readdir(stream);
    const int reading = errno;
    ::closedir(stream);
    return reading != 0 ? std::strerror(reading) : std::string();
}

} // namespace platform
