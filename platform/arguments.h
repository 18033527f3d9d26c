#pragma once
// The command-line arguments as the tools take them: bytes, as a Linux host hands them over.

#include <string>
#include <vector>

namespace platform {

/// The arguments after the program name. On Windows they are read again from the wide
/// command line and given in UTF-8, like every other text at the seam, instead of in the
/// ANSI code page that `argv` holds them in.
std::vector<std::string> program_arguments(int argc, char** argv);

} // namespace platform
