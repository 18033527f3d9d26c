// The check that decides whether a caller test runs: it must fail, with the reason, exactly
// where the caller cannot be started with its mounts. In a chroot whose / is a plain directory
// (no mount point) a mount namespace can be made, but / cannot be made private in it: a check
// that only tries the namespace passes there and the test then fails instead of skipping.
#include "tests/callers/caller_support.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace callers;
namespace fs = std::filesystem;

constexpr const char* program = "/bin/true"; // a caller every system has

// In a child: a private mount namespace, a new root that is a plain directory holding the host's
// /usr, /dev and temporary directory, the check run in a chroot there; its reason, or "" when it
// passed, comes back through a pipe. Empty optional when no such chroot could be made.
std::optional<std::string> reason_in_chroot(const std::string& root)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(2);
        }
        const std::string temporary = fs::temp_directory_path().string();
        for (const std::string& directory : {std::string("/usr"), std::string("/dev"), temporary}) {
            fs::create_directories(root + directory);
            if (::mount(directory.c_str(), (root + directory).c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
                ::_exit(2);
            }
        }
        // The top-level directories that a merged /usr makes links into it, as they are.
        for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64"}) {
            if (fs::is_symlink(top)) {
                fs::create_symlink(fs::read_symlink(top), root + top);
            } else if (fs::is_directory(top)) {
                fs::create_directories(root + top);
                ::mount(top, (root + top).c_str(), nullptr, MS_BIND | MS_REC, nullptr);
            }
        }
        if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) {
            ::_exit(2);
        }
        const std::string reason = unavailable(program, "coreutils", true);
        [[maybe_unused]] const ssize_t written = ::write(pipe_ends[1], reason.data(), reason.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string reason;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        reason.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return reason;
}

TEST(CallerCheck, FailsWithTheReasonWhereSlashIsNoMountPoint)
{
    // Here the caller starts; in the chroot it cannot.
    skip_for(unavailable(program, "coreutils", true));
    if (IsSkipped() || HasFailure()) {
        return;
    }
    test_support::ScratchDir scratch;
    const auto reason = reason_in_chroot(scratch.path + "/root");
    ASSERT_TRUE(reason.has_value()) << "no chroot could be made to try the check in";
    EXPECT_NE(std::string::npos, reason->find("/ could not be made private")) << *reason;
}

} // namespace
