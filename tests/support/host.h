#pragma once
// What a test may need of the host beyond files and programs. Faults that only POSIX hosts can
// make (size limits, FIFOs, signals, symbolic links) are asked for here; where the host cannot
// make one, the test is skipped with the reason named.

#include "tests/support/run_program.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

/// True on a POSIX host. False on Windows: no file size limits, no FIFOs, no signals that end
/// a process, and MinGW's C++ library makes no symbolic links.
extern const bool posix_host;

/// The signals that end a run from outside (SIGHUP, SIGINT, SIGTERM); 0 on Windows, which has none.
extern const int hangup_signal;
extern const int interrupt_signal;
extern const int terminate_signal;

/// Sends `signal_number` to the started program; false where the host has no signals.
bool send_signal(const RunningProgram& running, int signal_number);

/// Lets a program that `stop_when` left standing go on.
void continue_program(const RunningProgram& running);

/// Makes a FIFO at `path`; false where the host has none.
bool make_fifo(const std::string& path);

/// While it lives, holds the turn of the directory `path` as a run writing into it does (POSIX:
/// flock on the directory; Windows: the output directory opened through the platform layer,
/// which takes the directory's turn). `held` is false when the turn could not be taken.
struct DirectoryTurn {
    explicit DirectoryTurn(const std::string& path);
    ~DirectoryTurn();
    DirectoryTurn(const DirectoryTurn&) = delete;
    DirectoryTurn& operator=(const DirectoryTurn&) = delete;

    struct Holder; ///< what holds the turn, the host's own
    std::unique_ptr<Holder> holder;
    bool held = false;
};

/// Why nothing can be run here as an unprivileged user, to whom permissions bind as they do for
/// a station's own users (not to the POSIX superuser); empty when it can. Windows: its
/// read-only attribute does not bind directories; POSIX: a superuser without the user nobody or
/// setpriv.
std::string unprivileged_unavailable();

/// Runs `work` in a child process after `prepare` (in the child too, say to drop rights or to
/// change its root) and gives back what it returned. None where `prepare` fails or the child
/// fails otherwise; on Windows, always none.
std::optional<std::string> in_child(const std::function<bool()>& prepare, const std::function<std::string()>& work);

/// Runs `work` as an unprivileged user and gives back what it returned: in this process when it
/// is no superuser, else in a child that has dropped to the user nobody. None where that cannot
/// be done (`unprivileged_unavailable` says why, or the child could not drop its rights).
std::optional<std::string> as_unprivileged_user(const std::function<std::string()>& work);

/// Runs `program` as `run_program` does, as an unprivileged user: started through setpriv as the
/// user nobody when this process is the superuser. None where that cannot be done.
std::optional<ProgramResult> run_unprivileged(const std::string& program, const std::vector<std::string>& args,
                                              const std::map<std::string, std::string>& environment);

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
