#include "platform/whole_files.h"

#include "platform/dos_rules.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/temporary_file.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace platform {
namespace {

using posix::SignalsHeld;
using posix::UniqueFd;

// Writes every piece, as few calls as the system takes them in.
Status write_all(int descriptor, std::span<const std::string_view> pieces)
{
    std::vector<iovec> vectors;
    for (const auto piece : pieces) {
        if (!piece.empty()) {
            vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
    }
    std::size_t next = 0;
    while (next < vectors.size()) {
        const auto count = static_cast<int>(std::min<std::size_t>(vectors.size() - next, IOV_MAX));
        ssize_t written = ::writev(descriptor, &vectors[next], count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return last_errno_error();
        }
        if (written == 0) {
            return errno_error(EIO);
        }
        for (; written > 0; ++next) {
            const auto taken = static_cast<std::size_t>(written);
            if (taken < vectors[next].iov_len) {
                vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + taken;
                vectors[next].iov_len -= taken;
                break;
            }
            written -= static_cast<ssize_t>(vectors[next].iov_len);
        }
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

    Status write_pieces(std::string_view name, std::span<const std::string_view> pieces,
                        std::optional<std::uint32_t> dos_date_time, Existing existing) override
    {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
            return errno_error(EINVAL);
        }
        std::string temporary;
        UniqueFd file(posix::create_temporary(directory.get(), name, temporary));
        if (!file) {
            return last_errno_error();
        }
        Status written = write_all(file.get(), pieces);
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
