#pragma once
// The host's side of the files placed whole (placed_file.h): a directory held as one descriptor,
// in which each temporary is made with O_EXCL and renamed into place relative to it, and the
// handlers that remove the one guarded temporary should SIGTERM, SIGINT or SIGHUP end the
// process while it exists. One temporary is guarded at a time, as one file is written at a time.

#include "platform/placed_file.h"
#include "platform/posix/descriptor.h"

#include <memory>

namespace platform::posix {

/// The directory held as `directory`, for its temporaries from now on. The first call of the
/// process installs the handlers; a signal set to be ignored, or caught by someone else, is left
/// as it is.
std::unique_ptr<TemporaryDirectory> temporary_directory(UniqueFd directory);

} // namespace platform::posix
