#include "platform/fake/fake_session_space.h"
#include "platform/dos_rules.h"

#include <iterator>

namespace platform {

Result<CreatedSession> FakeSessionSpace::create(const std::string& parent)
{
    if (unsafe.count(parent) != 0) {
        return Error{ErrorKind::unsafe, "others may write it and it has no sticky bit"};
    }
    if (refuse_create.count(parent) != 0) {
        return Error{ErrorKind::system, "Permission denied"};
    }
    CreatedSession made;
    for (const auto& ended : ended_sessions) {
        directories.erase(ended);
        made.swept.push_back(ended);
    }
    ended_sessions.clear();
    // The counter is never set back here, so a path is not reused after remove(): /tmp gives
    // /tmp/session-1, then /tmp/session-2.
    current = parent + "/session-" + std::to_string(++created);
    directories[current];
    made.path = current;
    made.programs_path = current;
    return made;
}

std::optional<std::string> FakeSessionSpace::read_file(std::string_view name)
{
    reads.emplace_back(current, std::string(name));
    const auto found = directories.find(current);
    if (found == directories.end()) {
        return std::nullopt;
    }
    for (const auto& [host_name, bytes] : found->second) {
        // Names match whatever their ASCII case; a file over the size limit is passed over as if
        // absent.
        if (dos::upper_ascii(host_name) == dos::upper_ascii(name) && bytes.size() <= session_file_size_max) {
            return bytes;
        }
    }
    return std::nullopt;
}

void FakeSessionSpace::note_files()
{
    noted = directories[current];
}

void FakeSessionSpace::remove_new_files()
{
    auto& files = directories[current];
    for (auto file = files.begin(); file != files.end();) {
        const auto before = noted.find(file->first);
        // Files added or changed since the snapshot go; one deleted since is not brought back.
        // erase() returns the next iterator, which keeps the walk valid.
        file = before == noted.end() || before->second != file->second ? files.erase(file) : std::next(file);
    }
}

std::uint64_t FakeSessionSpace::used_bytes()
{
    std::uint64_t used = 0;
    for (const auto& [name, bytes] : directories[current]) {
        used += bytes.size();
    }
    return used;
}

void FakeSessionSpace::remove()
{
    directories.erase(current);
    current.clear();
}

Status FakeSessionSpace::check_readable(const std::string& directory)
{
    if (unreadable.count(directory) != 0) {
        return Error{ErrorKind::system, "Permission denied"};
    }
    return {};
}

} // namespace platform
