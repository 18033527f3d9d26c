#pragma once
// Working memory for tests: a fixed amount that a block may or may not fit.

#include "platform/memory.h"

#include <cstddef>
#include <vector>

namespace platform {

struct FakeWorkingMemory final : WorkingMemory {
    Status probe(std::size_t size) override;
    Status reserve(std::size_t size) override;

    std::size_t largest_block = 1 << 20; ///< the largest block that can be had
    std::vector<std::size_t> asked;      ///< the size of every block asked for, in order
};

} // namespace platform
