/*
 * Turns a heap block that cannot be had into an ENOMEM error instead of an exception.
 */
#include "platform/memory.h"
#include "platform/system_error.h"

#include <cerrno>
#include <new>

namespace platform {

Status HostWorkingMemory::probe(std::size_t size)
{
    const std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size]);
    if (block == nullptr) {
        return errno_error(ENOMEM);
    }
    return {};
}

Status HostWorkingMemory::reserve(std::size_t size)
{
    // The new block is obtained before the old one is freed; on failure none is held.
    held.reset(new (std::nothrow) unsigned char[size]);
    if (held == nullptr) {
        return errno_error(ENOMEM);
    }
    return {};
}

} // namespace platform
