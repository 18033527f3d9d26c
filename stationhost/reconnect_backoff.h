#pragma once
// How long to wait before connecting to the TNC again: a first try soon, then ever longer up to
// a few seconds, so that a TNC that is gone costs nothing and one that is back is served soon.

#include <algorithm>
#include <chrono>

namespace stationhost {

inline constexpr std::chrono::milliseconds backoff_first{250};
inline constexpr std::chrono::milliseconds backoff_max{4000};

struct ReconnectBackoff {
    /// The wait before the next try; each try doubles the one after, up to `backoff_max`.
    std::chrono::milliseconds next()
    {
        const auto delay = upcoming;
        upcoming = std::min(upcoming * 2, backoff_max);
        return delay;
    }
    /// The TNC answered: the next loss starts again from the first wait.
    void reset() { upcoming = backoff_first; }

    std::chrono::milliseconds upcoming = backoff_first;
};

} // namespace stationhost
