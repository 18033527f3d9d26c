#pragma once
// Whether a standard stream is a terminal a person watches, rather than a file or a pipe.

#include <cstdio>

namespace platform {

bool is_terminal(std::FILE* stream);

} // namespace platform
