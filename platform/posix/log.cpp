/*
 * Writes log lines either to syslog or to a file opened for appending. Syslog is handed the bare
 * line, while the file log puts the UTC time and the process number in front itself. An open
 * failure is reported only for the file.
 */
#include "platform/log.h"
#include "platform/posix/descriptor.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace platform {
namespace {

struct SystemLog final : LogSink {
    // openlog may keep the pointer instead of a copy, so the text of `ident` must outlive this
    // object.
    explicit SystemLog(const char* ident) { ::openlog(ident, LOG_PID, LOG_DAEMON); }
    ~SystemLog() override { ::closelog(); }
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;
    // The line goes in as an argument with its length: a percent sign in it is not taken as a
    // format, and it needs no terminating null.
    void write_line(std::string_view line) override
    {
        ::syslog(LOG_INFO, "%.*s", static_cast<int>(line.size()), line.data());
    }
};

// One write() per line, so that the lines of sessions running at once never interleave.
struct FileLog final : LogSink {
    explicit FileLog(posix::UniqueFd descriptor) : descriptor(std::move(descriptor)) {}
    void write_line(std::string_view line) override
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        char head[64];
        const std::size_t length = std::strftime(head, sizeof head, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::string text(head, length);
        char pid[32];
        std::snprintf(pid, sizeof pid, " station-host[%ld]: ", static_cast<long>(::getpid()));
        text += pid;
        text += line;
        text += '\n';
        // A log line that cannot be written has nowhere else to go.
        [[maybe_unused]] const ssize_t ignored = ::write(descriptor.get(), text.data(), text.size());
    }
    posix::UniqueFd descriptor;
};

} // namespace

std::unique_ptr<LogSink> open_system_log(const char* ident)
{
    return std::make_unique<SystemLog>(ident);
}

Result<std::unique_ptr<LogSink>> open_file_log(const std::string& path)
{
    // With O_APPEND each write lands at the current end of the file, also when several processes
    // share it. The mode counts only when the file is created, and the umask still narrows it.
    posix::UniqueFd descriptor(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640));
    if (!descriptor) {
        return last_errno_error();
    }
    return std::unique_ptr<LogSink>(std::make_unique<FileLog>(std::move(descriptor)));
}

} // namespace platform
