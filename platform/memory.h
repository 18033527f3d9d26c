#pragma once
// Working memory as a DOS program asks the system for it: a block that may or may not
// be had.

#include "platform/result.h"

#include <cstddef>
#include <memory>

namespace platform {

struct WorkingMemory {
    virtual ~WorkingMemory() = default;
    /// Whether a block of `size` bytes can be obtained ("Cannot allocate memory" when not); it
    /// is given back at once.
    virtual Status probe(std::size_t size) = 0;
    /// Obtains a block of `size` bytes and holds it while this object lives; "Cannot allocate
    /// memory" when it cannot be had.
    virtual Status reserve(std::size_t size) = 0;
};

/// The host's heap.
struct HostWorkingMemory final : WorkingMemory {
    Status probe(std::size_t size) override;
    Status reserve(std::size_t size) override;
    std::unique_ptr<unsigned char[]> held;
};

} // namespace platform
