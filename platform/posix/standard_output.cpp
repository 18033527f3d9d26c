#include "platform/standard_output.h"

namespace platform {

std::FILE* binary_standard_output()
{
    return stdout; // POSIX streams pass bytes unchanged
}

} // namespace platform
