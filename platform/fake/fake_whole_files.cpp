/*
 * Opens directories that exist only as a path, and stores what is written through them in the
 * service's shared `files` map. A directory holds a reference to the service, so the service must
 * outlive it.
 */
#include "platform/fake/fake_whole_files.h"
#include "platform/path.h"

namespace platform {
namespace {

struct FakeDirectory final : WholeFileDirectory {
    FakeDirectory(FakeWholeFiles& service, std::string path) : service(service), path(std::move(path)) {}

    Status write_pieces(std::string_view name, std::span<const std::string_view> pieces,
                        std::optional<std::uint32_t> dos_date_time, Existing existing) override
    {
        const std::string file = join_path(path, name);
        // Recorded ahead of the checks, so refused attempts are listed too.
        service.written.push_back(file);
        // The name must be a single path component, so neither kind of separator may occur in it.
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos) {
            return Error{ErrorKind::system, "Invalid argument"};
        }
        if (const auto refused = service.refuse_write.find(file); refused != service.refuse_write.end()) {
            return Error{ErrorKind::system, refused->second};
        }
        // Only `keep` protects a file already there; otherwise the assignment below replaces its
        // bytes and its date together.
        if (existing == Existing::keep && service.files.count(file) != 0) {
            return Error{ErrorKind::exists, "File exists"};
        }
        std::string bytes;
        for (const auto piece : pieces) {
            bytes += piece;
        }
        service.files[file] = {std::move(bytes), dos_date_time};
        return {};
    }

    FakeWholeFiles& service;
    std::string path;
};

} // namespace

Result<std::unique_ptr<WholeFileDirectory>> FakeWholeFiles::open_directory(std::string_view path)
{
    opened_directories.emplace_back(path);
    if (const auto refused = refuse_directory.find(std::string(path)); refused != refuse_directory.end()) {
        return Error{ErrorKind::system, refused->second};
    }
    return std::unique_ptr<WholeFileDirectory>(std::make_unique<FakeDirectory>(*this, std::string(path)));
}

} // namespace platform
