#pragma once
// Standard output as every tool writes it: the bytes go out unchanged, CR LF line ends
// included, whatever the host's C library would do to a text stream.

#include <cstdio>

namespace platform {

/// The process's standard output, set to pass bytes unchanged.
std::FILE* binary_standard_output();

} // namespace platform
