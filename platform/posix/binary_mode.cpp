#include "platform/binary_mode.h"

namespace platform {

std::FILE* binary_mode(std::FILE* stream)
{
    return stream; // POSIX streams pass bytes unchanged
}

} // namespace platform
