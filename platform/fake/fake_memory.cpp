#include "platform/fake/fake_memory.h"

namespace platform {

bool FakeWorkingMemory::probe(std::size_t size)
{
    asked.push_back(size);
    return size <= largest_block;
}

bool FakeWorkingMemory::reserve(std::size_t size)
{
    asked.push_back(size);
    return size <= largest_block;
}

} // namespace platform
