/*
 * Cleans up directory paths and takes them out of text meant for the remote. host_paths builds a
 * list ordered by length, and hide_host_paths walks a text against it, trying the directories only
 * at positions where a path can begin. mentions_host_path is a bare substring search over the same
 * list, so it may say yes to a text that hide_host_paths then leaves unchanged.
 */
#include "stationhost/host_paths.h"

#include <algorithm>

namespace stationhost {
namespace {

bool is_path_byte(char byte)
{
    // Bytes from 0x80 up are not path bytes, so a path may begin right after one.
    const auto c = static_cast<unsigned char>(byte);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
           || c == '-' || c == '~' || c == '+' || c == '/';
}

} // namespace

std::string plain_path(std::string_view path)
{
    std::string plain = path.starts_with('/') ? "/" : "";
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (component.empty() || component == ".") {
            continue;
        }
        // The root's own '/' is already there, so "//srv" gives "/srv" and not "//srv".
        if (!plain.empty() && plain.back() != '/') {
            plain += '/';
        }
        plain += component;
    }
    return plain.empty() ? "." : plain;
}

HostPaths host_paths(std::vector<std::string> directories)
{
    HostPaths paths;
    for (auto& directory : directories) {
        // The size check keeps "/" itself from being emptied.
        while (directory.size() > 1 && directory.back() == '/') {
            directory.pop_back();
        }
        if (!directory.empty()
            && std::find(paths.directories.begin(), paths.directories.end(), directory) == paths.directories.end()) {
            // The size is read before the move below takes the string; "/srv/offer" gives 10 + 1 =
            // 11.
            paths.longest = std::max(paths.longest, directory.size() + 1);
            paths.directories.push_back(std::move(directory));
        }
    }
    // Longest first, so that a directory inside another is matched before its parent, which would
    // leave the inner part of the path showing.
    std::sort(paths.directories.begin(), paths.directories.end(),
              [](const std::string& one, const std::string& other) { return one.size() > other.size(); });
    return paths;
}

bool mentions_host_path(std::string_view text, const HostPaths& paths)
{
    return std::any_of(paths.directories.begin(), paths.directories.end(),
                       [text](const std::string& directory) { return text.find(directory) != std::string_view::npos; });
}

std::string hide_host_paths(std::string_view text, const HostPaths& paths, char before, bool final)
{
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char previous = at == 0 ? before : text[at - 1];
        bool hidden = false;
        // In "x/srv/offer/X" the 'x' is a path byte, so no directory is tried at the '/' after it.
        if (previous == '\0' || !is_path_byte(previous)) {
            for (const auto& directory : paths.directories) {
                if (text.compare(at, directory.size(), directory) != 0) {
                    continue;
                }
                const std::size_t after = at + directory.size();
                if (after < text.size() && text[after] == '/') {
                    // The '/' goes too: with "/srv/offer/X.BIN" at 0, `after` is 10 and copying
                    // resumes at 11, with X.BIN.
                    at = after + 1;
                    hidden = true;
                } else if ((after < text.size() && !is_path_byte(text[after])) || (after == text.size() && final)) {
                    shown += '.';
                    at = after;
                    hidden = true;
                }
                // On "/srv/offered" neither branch applies, so the shorter directories are still
                // tried.
                if (hidden) {
                    break;
                }
            }
        }
        if (!hidden) {
            shown += text[at++];
        }
    }
    return shown;
}

} // namespace stationhost
