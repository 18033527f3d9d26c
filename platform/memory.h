#pragma once
// Working memory as a DOS program asks the system for it: a block that may or may not
// be had.

#include <cstddef>
#include <memory>

namespace platform {

struct WorkingMemory {
    virtual ~WorkingMemory() = default;
    /// Whether a block of `size` bytes can be obtained; it is given back at once.
    virtual bool probe(std::size_t size) = 0;
    /// Obtains a block of `size` bytes and holds it while this object lives; false when it cannot be had.
    virtual bool reserve(std::size_t size) = 0;
};

/// The host's heap.
struct HostWorkingMemory final : WorkingMemory {
    bool probe(std::size_t size) override;
    bool reserve(std::size_t size) override;
    std::unique_ptr<unsigned char[]> held;
};

} // namespace platform
