#include "platform/binary_mode.h"

#include <fcntl.h>
#include <io.h>

namespace platform {

std::FILE* binary_mode(std::FILE* stream)
{
    // In text mode the C library would turn every LF, those of our CR LF included, into CR LF.
    ::_setmode(::_fileno(stream), _O_BINARY);
    return stream;
}

} // namespace platform
