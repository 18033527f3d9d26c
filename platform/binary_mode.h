#pragma once
// Standard output and standard error as every tool writes them: the bytes go out unchanged,
// CR LF line ends included, whatever the host's C library would do to a text stream.

#include <cstdio>

namespace platform {

/// `stream`, set to pass bytes unchanged; for the process's standard streams.
std::FILE* binary_mode(std::FILE* stream);

} // namespace platform
