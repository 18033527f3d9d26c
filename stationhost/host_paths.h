#pragma once
// The host's own paths kept from the remote: the programs name the files of the offer and of
// the session directory by their paths in their messages ("'/srv/station/offer/X.BIN' is
// empty"); the remote sees the name as the user typed it, without the directory.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stationhost {

/// `path` in the form the programs then print it in: no empty or "." component and no '/' at its
/// end ("offer//./in/" is "offer/in"; "/" and "." stay). A ".." stays: what it names depends on
/// the links on the way.
std::string plain_path(std::string_view path);

/// The directories to keep from the remote, longest first, each without a trailing '/'.
struct HostPaths {
    std::vector<std::string> directories;
    std::size_t longest = 0; ///< the length of the longest, and one for the '/' after it
};

HostPaths host_paths(std::vector<std::string> directories);

/// Whether `text` holds one of the directories anywhere: the quick look before `hide_host_paths`.
bool mentions_host_path(std::string_view text, const HostPaths& paths);

/// `text` with each host directory taken out where it begins a path: "DIR/NAME" becomes NAME,
/// and DIR alone becomes ".". A path begins at the start of `text` (when `before`, the byte
/// before it, is none: 0) or after a byte that cannot be part of a path. With `final` false
/// more of the line follows, and a directory alone at the very end is left as it is.
std::string hide_host_paths(std::string_view text, const HostPaths& paths, char before = '\0', bool final = true);

} // namespace stationhost
