#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

namespace platform {

std::FILE* binary_standard_output()
{
    // In text mode the C library would turn every LF, those of our CR LF included, into CR LF.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    return stdout;
}

} // namespace platform
