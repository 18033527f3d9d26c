/*
 * Simulates files and directories in the members of FakeFileService, with refusals and a full disk
 * to order. Input files read from the offered bytes. An output directory creates output files,
 * which gather their content privately and publish it in the service only when close_into_place
 * succeeds. The objects handed out refer back to the service or its entries, so the service must
 * outlive them.
 */
#include "platform/fake/fake_files.h"
#include "platform/path.h"

#include <algorithm>

namespace platform {
namespace {

struct FakeInputFile final : InputFile {
    explicit FakeInputFile(const FakeFileService::Offered& file) : file(file) {}

    Result<std::size_t> read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = std::min(buffer.size(), file.bytes.size() - position);
        // An empty buffer also gives a count of 0 but is no sign of the end, so it does not bring
        // up the failure.
        if (count == 0 && !buffer.empty() && !file.read_failure.empty()) {
            return Error{ErrorKind::system, file.read_failure};
        }
        std::copy_n(file.bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
        position += count;
        return count;
    }
    std::uint64_t length() const override { return file.bytes.size(); }
    Result<std::uint32_t> dos_date_time() const override
    {
        // A file offered without a time behaves like one whose time DOS cannot express.
        if (!file.dos_date_time) {
            return Error{ErrorKind::system, "the time of its last change lies outside the years 1980 to 2107"};
        }
        return *file.dos_date_time;
    }

    const FakeFileService::Offered& file;
    std::size_t position = 0;
};

struct FakeOutputFile final : OutputFile {
    FakeOutputFile(FakeFileService& service, std::string path) : service(service), path(std::move(path))
    {
        // The constructor and destructor keep a count of live output files, by which a test can
        // notice one left open.
        ++service.open_outputs;
    }
    ~FakeOutputFile() override { --service.open_outputs; }
    // A copy would not pass through the counting constructor but would still lower the count when
    // destroyed.
    FakeOutputFile(const FakeOutputFile&) = delete;
    FakeOutputFile& operator=(const FakeOutputFile&) = delete;

    bool write_bytes(std::string_view bytes) override
    {
        // A reference, because the budget belongs to the service and is shared by its output
        // files. No budget means no limit.
        auto& budget = service.write_budget;
        if (budget && *budget < bytes.size()) {
            // Keeps the part that still fits, like a disk filling up. With a budget of 10, a first
            // write of 6 bytes leaves 4; a second of 6 stores 4 bytes and fails.
            content.append(bytes.substr(0, *budget));
            *budget = 0;
            failed = true;
            return false;
        }
        if (budget) {
            *budget -= bytes.size();
        }
        content.append(bytes);
        return true;
    }

    Status close_into_place() override
    {
        // The failure is remembered from the write, so a caller that ignored its result still
        // cannot place a truncated file.
        if (failed) {
            return Error{ErrorKind::write_failed, "No space left on device"};
        }
        if (service.refuse_place.count(path) != 0) {
            return Error{ErrorKind::system, "Permission denied"};
        }
        // Replaces content placed earlier under the same path.
        service.placed[path] = content;
        return {};
    }

    FakeFileService& service;
    std::string path;
    std::string content;
    bool failed = false;
};

struct FakeOutputDirectory final : OutputDirectory {
    FakeOutputDirectory(FakeFileService& service, std::string path) : service(service), path(std::move(path))
    {
        ++service.open_directories;
    }
    ~FakeOutputDirectory() override { --service.open_directories; }
    FakeOutputDirectory(const FakeOutputDirectory&) = delete;
    FakeOutputDirectory& operator=(const FakeOutputDirectory&) = delete;

    Result<std::unique_ptr<OutputFile>> create_output(std::string_view name, std::size_t) override
    {
        const std::string file_path = join_path(path, name);
        // Recorded before the refusal check, so the list holds attempts as well as successes.
        service.created.push_back(file_path);
        if (service.refuse_create.count(file_path) != 0) {
            return Error{ErrorKind::system, "Permission denied"};
        }
        return std::unique_ptr<OutputFile>(std::make_unique<FakeOutputFile>(service, file_path));
    }

    FakeFileService& service;
    std::string path;
};

} // namespace

Result<std::unique_ptr<InputFile>> FakeFileService::open_input(std::string_view path)
{
    opened.emplace_back(path);
    const std::string wanted(path);
    if (not_files.count(wanted) != 0) {
        return Error{ErrorKind::not_a_file, "Is a directory"};
    }
    const auto found = offered.find(wanted);
    if (found == offered.end()) {
        return Error{ErrorKind::system, "No such file or directory"};
    }
    return std::unique_ptr<InputFile>(std::make_unique<FakeInputFile>(found->second));
}

Result<std::unique_ptr<OutputDirectory>> FakeFileService::open_output_directory(std::string_view path,
                                                                                std::string_view input_directory)
{
    opened_directories.emplace_back(path);
    // Compares the paths as text, so two spellings of one directory count as different.
    if (path == input_directory) {
        return Error{ErrorKind::is_input_directory, "it is the directory the input comes from"};
    }
    // Maps a path to the reason to give, so each refused directory can fail in its own way.
    const auto refused = refuse_directory.find(std::string(path));
    if (refused != refuse_directory.end()) {
        return Error{ErrorKind::system, refused->second};
    }
    return std::unique_ptr<OutputDirectory>(std::make_unique<FakeOutputDirectory>(*this, std::string(path)));
}

} // namespace platform
