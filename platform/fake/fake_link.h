#pragma once
// A scripted remote station for tests: the pieces it sends, what it types while output
// goes out, and the moment it hangs up.

#include "platform/link.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct FakeLink final : Link {
    LinkStatus receive(std::string& into, int timeout_ms) override;
    LinkStatus send(std::string_view bytes, std::size_t& written, std::string& arrived,
                    std::chrono::steady_clock::time_point& last_taken, int stall_ms) override;
    std::chrono::steady_clock::time_point last_taken() const override { return taken; }
    void finish(int) override { finished = true; }

    /// Each receive() hands over the next piece; once they are used up it answers `after_last`
    /// (`timeout` after waiting as long as it was asked to).
    std::deque<std::string> incoming;
    LinkStatus after_last = LinkStatus::closed;
    /// (n, piece): the remote types `piece` once `sent` holds n bytes; ascending by n.
    std::deque<std::pair<std::size_t, std::string>> typed_while_sending;
    /// The link is gone once `sent` holds this many bytes.
    std::optional<std::size_t> gone_after;
    /// Everything written to the remote.
    std::string sent;
    /// finish() was called.
    bool finished = false;
    /// What last_taken() answers: when the remote last took bytes of ours.
    std::chrono::steady_clock::time_point taken;
    /// The timeout of every receive() call, in order.
    std::vector<int> receive_timeouts;
};

} // namespace platform
