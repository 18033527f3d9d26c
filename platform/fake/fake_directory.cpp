/*
 * Looks a directory up by its exact text and offers its names to the sink, which takes those it
 * wants.
 */
#include "platform/fake/fake_directory.h"

namespace platform {

Status FakeDirectorySearch::list_files(std::string_view directory, ListingSink& sink)
{
    // Recorded before the lookup, so failed listings count too.
    listed.emplace_back(directory);
    const auto found = directories.find(std::string(directory));
    if (found == directories.end()) {
        return Error{ErrorKind::system, "No such file or directory"};
    }
    for (const auto& name : found->second) {
        if (sink.wants(name)) {
            sink.take(name);
        }
    }
    return {};
}

} // namespace platform
