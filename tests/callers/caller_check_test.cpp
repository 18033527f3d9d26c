// The check that decides whether a caller test runs: it must fail, with the reason, exactly
// where the caller cannot be started with its mounts. In a chroot whose / is a plain directory
// (no mount point) a mount namespace can be made, but / cannot be made private in it: a check
// that only tries the namespace passes there and the test then fails instead of skipping.
#include "tests/callers/caller_support.h"
#include "tests/support/host.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace callers;
namespace fs = std::filesystem;

constexpr const char* program = "/bin/true"; // a caller every system has

// A private mount namespace with a new root that is a plain directory holding the host's /usr,
// /dev and temporary directory, and this process in a chroot there; false where it cannot be made.
bool enter_chroot(const std::string& root)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    const std::string temporary = fs::temp_directory_path().string();
    for (const std::string& directory : {std::string("/usr"), std::string("/dev"), temporary}) {
        fs::create_directories(root + directory);
        if (::mount(directory.c_str(), (root + directory).c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            return false;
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
    return ::chroot(root.c_str()) == 0 && ::chdir("/") == 0;
}

TEST(CallerCheck, FailsWithTheReasonWhereSlashIsNoMountPoint)
{
    // Here the caller starts; in the chroot it cannot.
    skip_for(unavailable(program, "coreutils", true));
    if (IsSkipped() || HasFailure()) {
        return;
    }
    test_support::ScratchDir scratch;
    const auto reason = test_support::in_child([&] { return enter_chroot(scratch.path + "/root"); },
                                               [] { return unavailable(program, "coreutils", true); });
    ASSERT_TRUE(reason.has_value()) << "no chroot could be made to try the check in";
    EXPECT_NE(std::string::npos, reason->find("/ could not be made private")) << *reason;
}

} // namespace
