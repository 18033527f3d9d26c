#include "platform/fake/fake_session_space.h"
#include "platform/dos_rules.h"

namespace platform {

std::optional<std::string> FakeSessionSpace::create(const std::string& parent, std::string& error)
{
    if (refuse_create.count(parent) != 0) {
        error = "Permission denied";
        return std::nullopt;
    }
    const std::string path = parent + "/session-" + std::to_string(++created);
    directories[path];
    return path;
}

std::optional<std::string> FakeSessionSpace::read_file(const std::string& directory, std::string_view name)
{
    reads.emplace_back(directory, std::string(name));
    const auto found = directories.find(directory);
    if (found == directories.end()) {
        return std::nullopt;
    }
    for (const auto& [host_name, bytes] : found->second) {
        if (dos::upper_ascii(host_name) == dos::upper_ascii(name)) {
            return bytes;
        }
    }
    return std::nullopt;
}

void FakeSessionSpace::remove(const std::string& directory)
{
    directories.erase(directory);
}

std::string FakeSessionSpace::readable_directory_problem(const std::string& directory)
{
    return unreadable.count(directory) != 0 ? "Permission denied" : "";
}

} // namespace platform
