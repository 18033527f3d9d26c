/*
 * Checks each requested size against one fixed limit after recording it, refused or not; nothing
 * is allocated, and earlier requests do not reduce what fits.
 */
#include "platform/fake/fake_memory.h"

namespace platform {

namespace {

Status fits(std::size_t size, std::size_t largest_block)
{
    if (size > largest_block) {
        return Error{ErrorKind::system, "Cannot allocate memory"};
    }
    return {};
}

} // namespace

Status FakeWorkingMemory::probe(std::size_t size)
{
    asked.push_back(size);
    return fits(size, largest_block);
}

Status FakeWorkingMemory::reserve(std::size_t size)
{
    asked.push_back(size);
    return fits(size, largest_block);
}

} // namespace platform
