#pragma once
// The time the fetch measures its waits and rates by.

#include <chrono>

namespace partfetch {

using Milliseconds = std::chrono::milliseconds;

struct Clock {
    virtual ~Clock() = default;
    /// A steady time: only the differences count.
    virtual Milliseconds now() = 0;
};

struct SteadyClock final : Clock {
    Milliseconds now() override
    {
        return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

} // namespace partfetch
