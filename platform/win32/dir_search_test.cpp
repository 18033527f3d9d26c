// What only a Windows directory holds: entries marked hidden or system, which a DOS search
// with attribute 0 never finds, as dot-files stay out of it on POSIX.
#include "platform/dir_search.h"
#include "platform/path.h"
#include "platform/win32/wide.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(HostDirectoryOnWindows, HiddenAndSystemFilesAreNotFound)
{
    const test_support::ScratchDir scratch;
    const struct {
        const char* name;
        DWORD attributes;
    } entries[] = {
        {"PLAIN.TXT", FILE_ATTRIBUTE_NORMAL},    {"READONLY.TXT", FILE_ATTRIBUTE_READONLY},
        {"ARCHIVE.TXT", FILE_ATTRIBUTE_ARCHIVE}, {"HIDDEN.TXT", FILE_ATTRIBUTE_HIDDEN},
        {"SYSTEM.TXT", FILE_ATTRIBUTE_SYSTEM},   {"BOTH.TXT", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const auto& entry : entries) {
        const std::string path = join_path(scratch.path, entry.name);
        test_support::write_file(path, "x");
        ASSERT_TRUE(::SetFileAttributesW(win32::widen(path).c_str(), entry.attributes)) << entry.name;
    }
    HostDirectorySearch search;
    EXPECT_EQ((std::vector<FoundFile>{
                  {"ARCHIVE.TXT", "ARCHIVE.TXT"}, {"PLAIN.TXT", "PLAIN.TXT"}, {"READONLY.TXT", "READONLY.TXT"}}),
              search.find_files(scratch.path, "*.*").files);
    EXPECT_EQ(std::vector<FoundFile>{}, search.find_files(scratch.path, "HIDDEN.TXT").files);
    // A read-only file stays behind when the scratch directory is removed.
    ::SetFileAttributesW(win32::widen(join_path(scratch.path, "READONLY.TXT")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
} // namespace platform
