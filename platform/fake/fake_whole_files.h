#pragma once
// In-memory directories of whole files for tests: the files there before, the files written with
// their DOS date and time, and faults to inject.

#include "platform/whole_files.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

struct FakeWholeFiles final : WholeFiles {
    Result<std::unique_ptr<WholeFileDirectory>> open_directory(std::string_view path) override;

    struct File {
        std::string bytes;
        std::optional<std::uint32_t> dos_date_time{};
        friend bool operator==(const File&, const File&) = default;
    };
    /// Every file of every directory, by path (directory, '/', name): those put here before the
    /// run, and those written.
    std::map<std::string, File> files;
    /// Directories that cannot be opened, each with the reason given.
    std::map<std::string, std::string> refuse_directory;
    /// Paths whose writing fails, each with the reason given.
    std::map<std::string, std::string> refuse_write;
    /// Directories opened and paths written (or tried), in order.
    std::vector<std::string> opened_directories;
    std::vector<std::string> written;
};

} // namespace platform
