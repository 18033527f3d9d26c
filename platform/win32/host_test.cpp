// What only Windows has: entries marked hidden or system, which a DOS search with attribute 0
// never finds (as dot-files stay out of it on POSIX), and device names that open anywhere.
#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/win32/wide.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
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
    const auto all = find_files(search, scratch.path, "*.*");
    ASSERT_TRUE(all.ok());
    EXPECT_EQ((std::vector<FoundFile>{
                  {"ARCHIVE.TXT", "ARCHIVE.TXT"}, {"PLAIN.TXT", "PLAIN.TXT"}, {"READONLY.TXT", "READONLY.TXT"}}),
              *all);
    const auto hidden = find_files(search, scratch.path, "HIDDEN.TXT");
    ASSERT_TRUE(hidden.ok());
    EXPECT_EQ(std::vector<FoundFile>{}, *hidden);
    // A read-only file stays behind when the scratch directory is removed.
    ::SetFileAttributesW(win32::widen(join_path(scratch.path, "READONLY.TXT")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(HostDirectoryOnWindows, NamesThatAreDevicesAreNotFound)
{
    const test_support::ScratchDir scratch;
    // Only a path of the \\?\ form reaches an entry named like a device instead of the device.
    const auto verbatim = [&](const std::string& name) {
        std::wstring path = L"\\\\?\\" + win32::widen(scratch.path + "\\" + name);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    };
    // Removed by the same form of path, whatever the test ends with; the scratch directory could
    // not remove them.
    struct Made {
        ~Made()
        {
            for (const auto& path : paths) {
                ::DeleteFileW(path.c_str());
            }
        }
        std::vector<std::wstring> paths;
    } made;
    for (const char* name : {"NUL", "CON.TXT", "aux", "Prn.Dat", "COM1", "lpt1.txt", "COM0", "lpt0.txt", "COM\xC2\xB9",
                             "LPT\xC2\xB3.TXT"}) {
        const HANDLE created = ::CreateFileW(verbatim(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE) {
            GTEST_SKIP() << "this system makes no file named " << name;
        }
        ::CloseHandle(created);
        made.paths.push_back(verbatim(name));
    }
    for (const char* name : {"NULL", "CONS.TXT", "COM10.TXT"}) {
        test_support::write_file(join_path(scratch.path, name), "x");
    }
    HostDirectorySearch search;
    const auto found = find_files(search, scratch.path, "*.*");
    ASSERT_TRUE(found.ok());
    EXPECT_EQ((std::vector<FoundFile>{{"COM10.TXT", "COM10.TXT"}, {"CONS.TXT", "CONS.TXT"}, {"NULL", "NULL"}}), *found);
}

TEST(HostFilesOnWindows, ADeviceIsNoFile)
{
    HostFileService files;
    const test_support::ScratchDir scratch;
    for (const std::string& device : {std::string("NUL"), join_path(scratch.path, "NUL")}) {
        const auto opened = files.open_input(device);
        ASSERT_FALSE(opened) << device;
        EXPECT_EQ(ErrorKind::not_a_file, opened.error().kind) << device;
        EXPECT_EQ("not a regular file", opened.error().reason) << device;
    }
}

} // namespace
} // namespace platform
