/*
 * Adds bytes to files held in memory by the byte sources a test shares with it, so a later read
 * through those sources sees them. An open file keeps a reference to its owner, which must outlive
 * it.
 */
#include "platform/fake/fake_append_files.h"

namespace platform {
namespace {

struct FakeAppendFile final : AppendFile {
    FakeAppendFile(FakeAppendFiles& owner, std::string path) : owner(owner), path(std::move(path)) {}
    Status append(std::string_view bytes) override
    {
        std::string& held = owner.files.files[path].bytes;
        const auto full = owner.full_at.find(path);
        // A write that would pass the limit adds nothing; one that just reaches it succeeds. With
        // a limit of 10 and 8 bytes held, 2 more fit and 3 fail.
        if (full != owner.full_at.end() && held.size() + bytes.size() > full->second.first) {
            return Error{ErrorKind::system, full->second.second};
        }
        held.append(bytes);
        return {};
    }
    FakeAppendFiles& owner;
    std::string path;
};

} // namespace

Result<std::unique_ptr<AppendFile>> FakeAppendFiles::open(std::string_view path)
{
    const std::string name(path);
    if (const auto refused = refuse_open.find(name); refused != refuse_open.end()) {
        return Error{ErrorKind::system, refused->second};
    }
    // Creates an empty file if there is none; existing bytes stay.
    files.files[name];
    return std::unique_ptr<AppendFile>(std::make_unique<FakeAppendFile>(*this, name));
}

Status FakeAppendFiles::remove(std::string_view path)
{
    if (files.files.erase(std::string(path)) == 0) {
        return Error{ErrorKind::system, "No such file or directory"};
    }
    return {};
}

} // namespace platform
