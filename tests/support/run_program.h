#pragma once
// Running a built program as a user would, for the end-to-end tests: real arguments, a
// real environment, a real scratch directory, and the exact bytes it printed.

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ProgramResult {
    int exit_code = -1; ///< the program's exit code; -1 when it did not exit normally
    std::string output; ///< everything written to standard output, byte for byte
};

/// Runs `program` with `args` and exactly the environment `environment` (nothing inherited),
/// standard input from /dev/null, in the working directory `directory` when it is not empty.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& environment, const std::string& directory = "");

/// A fresh directory under the test temp dir, removed with its contents when it goes.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
/// The bytes of the file `path`; none when it cannot be opened.
std::optional<std::string> read_file_if_open(const std::string& path);
/// The names in a directory, sorted, without "." and "..".
std::vector<std::string> list_directory(const std::string& path);
/// Makes the directory `path`; false when it cannot be made.
bool make_directory(const std::string& path);
/// Sets the time of the last change of the file `path`; false when it cannot be set.
bool set_modified(const std::string& path, std::time_t when);
/// Makes `link` a symbolic link to `target`; false when it cannot be made (always on Windows).
bool make_symlink(const std::string& target, const std::string& link);

} // namespace test_support
