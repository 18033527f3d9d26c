/*
 * Gives the end-to-end tests their files, directories, repeatable bytes and program runs. Paths
 * travel as UTF-8 strings and pass through host_path on the way into the filesystem library and
 * text_of on the way back. A run is start_program followed by finish_program, which share the
 * RunningProgram. Most file helpers report failure in their result, while a scratch directory that
 * cannot be made throws.
 */
#include "tests/support/run_program.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace test_support {
namespace {

// Paths are UTF-8 bytes on every host, as the tools take them (on Windows a narrow path would
// be read in the ANSI code page).
std::filesystem::path host_path(const std::string& path)
{
    // A path built from char8_t text is read as UTF-8 whatever the locale.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string text_of(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

ScratchDir::ScratchDir()
{
    const auto base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("station-test" + std::to_string(random()));
        std::error_code error;
        // True only when the directory is new, so one that already exists is never taken over, and
        // later removed, as scratch; another random name is tried instead.
        if (std::filesystem::create_directory(candidate, error)) {
            path = text_of(candidate);
            return;
        }
    }
    throw std::runtime_error("no scratch directory could be made in " + base.string());
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // The overload with an error code reports a failed removal there, since an exception leaving a
    // destructor would end the test process.
    std::filesystem::remove_all(host_path(path), ignored);
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(host_path(path), std::ios::binary) << bytes;
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened looks like an empty one here; read_file_if_open tells them
    // apart.
    return read_file_if_open(path).value_or("");
}

std::optional<std::string> read_file_if_open(const std::string& path)
{
    std::ifstream in(host_path(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> environment_words(const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> words;
    for (const auto& [name, value] : environment) {
        words.push_back(name + "=" + value);
    }
    return words;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& environment, const std::string& directory,
                          std::chrono::milliseconds time_limit)
{
    auto running = start_program(program, args, environment, directory);
    return finish_program(running, time_limit);
}

ProgramResult run_program_with_input(const std::string& program, const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& environment, const std::string& input)
{
    // The empty directory leaves the working directory unchanged.
    auto running = start_program(program, args, environment, "", input);
    return finish_program(running);
}

std::string random_bytes(std::size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (auto& byte : bytes) {
        // Keeps the low 8 bits of each number. The standard fixes the output of mt19937, so a seed
        // gives the same bytes on every platform.
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::vector<std::string> list_directory(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code error;
    // A directory that cannot be opened gives an empty list, the same as an empty directory.
    for (const auto& entry : std::filesystem::directory_iterator(host_path(path), error)) {
        names.push_back(text_of(entry.path().filename()));
    }
    // The iteration order is unspecified, so sorting makes lists comparable between runs.
    std::sort(names.begin(), names.end());
    return names;
}

bool make_directory(const std::string& path)
{
    std::error_code error;
    // Also false when the directory already exists, although that sets no error.
    return std::filesystem::create_directory(host_path(path), error);
}

bool set_modified(const std::string& path, std::time_t when)
{
    std::error_code error;
    // File times have a clock of their own, so the whole seconds are converted from system time
    // first.
    std::filesystem::last_write_time(
        host_path(path), std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)), error);
    return !error;
}

bool make_symlink(const std::string& target, const std::string& link)
{
    std::error_code error;
    std::filesystem::create_symlink(host_path(target), host_path(link), error);
    return !error;
}

} // namespace test_support
