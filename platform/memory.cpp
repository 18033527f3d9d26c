#include "platform/memory.h"

#include <new>

namespace platform {

bool HostWorkingMemory::probe(std::size_t size)
{
    const std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size]);
    return block != nullptr;
}

bool HostWorkingMemory::reserve(std::size_t size)
{
    held.reset(new (std::nothrow) unsigned char[size]);
    return held != nullptr;
}

} // namespace platform
