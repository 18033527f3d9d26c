#pragma once
// In-memory files for tests: offered files with their DOS date and time, the files that
// were put in place, and faults to inject into creating, writing and placing them.

#include "platform/files.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

struct FakeFileService final : FileService {
    Result<std::unique_ptr<InputFile>> open_input(std::string_view path) override;
    Result<std::unique_ptr<OutputDirectory>> open_output_directory(std::string_view path,
                                                                   std::string_view input_directory) override;

    struct Offered {
        std::string bytes;
        std::optional<std::uint32_t> dos_date_time = 0x21210000; ///< 1 Jan 1996, 00:00:00; none: it cannot be had
        /// When set, the read after the last byte fails with this reason instead of ending.
        std::string read_failure{};
    };
    /// Files that can be opened, by their exact path.
    std::map<std::string, Offered> offered;
    /// Paths that open but name no regular file (as a directory does).
    std::set<std::string> not_files;
    /// Files put in place, by path, with their bytes.
    std::map<std::string, std::string> placed;
    /// Paths asked for by `open_input`, by `open_output_directory` and (directory, '/', name)
    /// by the output directories' `create_output`, in order.
    std::vector<std::string> opened;
    std::vector<std::string> opened_directories;
    std::vector<std::string> created;
    /// Output files created and not yet closed or destroyed.
    int open_outputs = 0;
    /// Output directories opened and not yet destroyed: held, other runs would wait for them.
    int open_directories = 0;

    /// Output directories that cannot be opened, each with the reason given. A directory is
    /// the input directory when its path is the same text.
    std::map<std::string, std::string> refuse_directory;
    /// Paths that cannot be created, and paths that cannot be put in place.
    std::set<std::string> refuse_create;
    std::set<std::string> refuse_place;
    /// Bytes that all output files together can still take; a write beyond it fails.
    std::optional<std::size_t> write_budget;
};

} // namespace platform
