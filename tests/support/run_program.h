#pragma once
// Running a built program as a user would, for the end-to-end tests: real arguments, a
// real environment, a real scratch directory, and the exact bytes it printed.

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ProgramResult {
    int exit_code = -1;     ///< the program's exit code; -1 when it did not exit normally
    int end_signal = 0;     ///< the signal that ended it; 0 when it exited
    bool timed_out = false; ///< it was still running at the time limit, and was killed
    std::string output;     ///< everything written to standard output, byte for byte
    std::string error;      ///< everything written to standard error
};

/// A program started and not yet waited for.
struct RunningProgram {
    int pid = -1;
    int output = -1; ///< read end of its standard output
    int error = -1;  ///< read end of its standard error
};

/// Long enough for any run of the tests, also under the sanitizers; a program that hangs is
/// killed then, so that a hang fails its test instead of stalling the suite.
inline constexpr std::chrono::milliseconds default_time_limit{20'000};

/// `environment` as a program is given it: NAME=value, one word each, in the order of the names.
std::vector<std::string> environment_words(const std::map<std::string, std::string>& environment);

/// Runs `program` with `args` and exactly the environment `environment` (nothing inherited),
/// standard input from /dev/null, in the working directory `directory` when it is not empty.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& environment, const std::string& directory = "",
                          std::chrono::milliseconds time_limit = default_time_limit);

/// `run_program` with standard input read from the file `input`.
ProgramResult run_program_with_input(const std::string& program, const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& environment, const std::string& input);

/// Starts `program` as `run_program` does and returns at once; standard input from the file
/// `input` when it is not empty.
RunningProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& environment, const std::string& directory = "",
                             const std::string& input = "");

/// Reads the started program's standard output and error to their ends and waits for it;
/// kills it at `time_limit`.
ProgramResult finish_program(RunningProgram& running, std::chrono::milliseconds time_limit = default_time_limit);

/// Stops the started program (SIGSTOP) again and again, a moment apart, until `wanted` holds
/// while it stands still; leaves it stopped then and returns true. False when it ended first.
bool stop_when(const RunningProgram& running, const std::function<bool()>& wanted);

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
/// `length` bytes of every value, the same for the same seed.
std::string random_bytes(std::size_t length, unsigned seed);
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
