#include "platform/whole_files.h"

#include "platform/dos_rules.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/temporary_file.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace platform {
namespace {

using posix::SignalsHeld;
using posix::UniqueFd;

Status write_all(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return last_errno_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The time of last change from a DOS date and time in local time; access time stays.
Status set_modified(int descriptor, std::uint32_t dos_date_time)
{
    const auto when = dos::unpack_date_time(dos_date_time);
    if (!when) {
        return {};
    }
    std::tm local{};
    local.tm_year = when->year - 1900;
    local.tm_mon = when->month - 1;
    local.tm_mday = when->day;
    local.tm_hour = when->hour;
    local.tm_min = when->minute;
    local.tm_sec = when->second;
    local.tm_isdst = -1; // the zone's rules for that date say whether summer time applied
    const std::time_t seconds = std::mktime(&local);
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    if (seconds == static_cast<std::time_t>(-1) || ::futimens(descriptor, times) != 0) {
        return last_errno_error();
    }
    return {};
}

// Puts the temporary under `name`. Without replacing: a rename that refuses an existing name, or
// where the file system has none, a hard link (which refuses one too) and the temporary's removal.
int place(int directory, const std::string& temporary, const std::string& name, Existing existing)
{
    if (existing == Existing::replace) {
        return ::renameat(directory, temporary.c_str(), directory, name.c_str()) == 0 ? 0 : errno;
    }
    if (::renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    if (::linkat(directory, temporary.c_str(), directory, name.c_str(), 0) != 0) {
        return errno;
    }
    ::unlinkat(directory, temporary.c_str(), 0);
    return 0;
}

struct HostWholeFileDirectory final : WholeFileDirectory {
    explicit HostWholeFileDirectory(UniqueFd directory) : directory(std::move(directory)) {}

    Status write_file(std::string_view name, std::string_view bytes, std::optional<std::uint32_t> dos_date_time,
                      Existing existing) override
    {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
            return errno_error(EINVAL);
        }
        std::string temporary;
        UniqueFd file(posix::create_temporary(directory.get(), name, temporary));
        if (!file) {
            return last_errno_error();
        }
        Status written = write_all(file.get(), bytes);
        if (written && dos_date_time) {
            written = set_modified(file.get(), *dos_date_time);
        }
        if (written && ::close(file.release()) != 0) {
            written = last_errno_error();
        }
        const SignalsHeld held;
        if (!written) {
            posix::drop_temporary(directory.get(), temporary);
            return written;
        }
        if (const int error = place(directory.get(), temporary, std::string(name), existing); error != 0) {
            posix::drop_temporary(directory.get(), temporary);
            return errno_error(error, error == EEXIST ? ErrorKind::exists : ErrorKind::system);
        }
        posix::forget_temporary(directory.get(), temporary);
        return {};
    }

    UniqueFd directory;
};

} // namespace

Result<std::unique_ptr<WholeFileDirectory>> HostWholeFiles::open_directory(std::string_view path)
{
    UniqueFd directory(::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) {
        return last_errno_error();
    }
    if (::faccessat(directory.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return last_errno_error();
    }
    posix::install_signal_handlers();
    return std::unique_ptr<WholeFileDirectory>(std::make_unique<HostWholeFileDirectory>(std::move(directory)));
}

} // namespace platform
