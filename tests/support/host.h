#pragma once
// What a test may need of the host beyond files and programs. Faults that only POSIX hosts can
// make (size limits, FIFOs, signals, symbolic links) are asked for here; where the host cannot
// make one, the test is skipped with the reason named.

#include <csignal>
#include <cstdint>

namespace test_support {

/// True on a POSIX host. False on Windows: no file size limits, no FIFOs, no signals that end
/// a process, and MinGW's C++ library makes no symbolic links.
extern const bool posix_host;

/// Makes local time UTC for this process and the programs it starts. False where a process
/// cannot choose its time zone (Windows) and the host's zone is not UTC.
bool local_time_is_utc();

/// While it lives, a write that would make any file of this process longer than `bytes` fails
/// (POSIX: RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails instead of ending the
/// process). `active` is false where the host has no such limit.
struct FileSizeLimit {
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active = false;
    std::uint64_t saved_limit = 0;
    void (*saved_handler)(int) = SIG_DFL;
};

} // namespace test_support
