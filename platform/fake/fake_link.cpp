/*
 * Plays the remote side of a link from a script. Receiving takes queued pieces one per call;
 * sending appends to `sent`, whose size decides when typing arrives and when the link closes.
 */
#include "platform/fake/fake_link.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

LinkStatus FakeLink::receive(std::string& into, int timeout_ms)
{
    receive_timeouts.push_back(timeout_ms);
    if (incoming.empty()) {
        // As a link with nothing coming: a timeout comes when the time is up.
        if (after_last == LinkStatus::timeout) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        }
        return after_last;
    }
    into += incoming.front();
    incoming.pop_front();
    return LinkStatus::done;
}

LinkStatus FakeLink::send(std::string_view bytes, std::size_t& written, std::string& arrived,
                          std::chrono::steady_clock::time_point&, int)
{
    while (!bytes.empty()) {
        if (gone_after && sent.size() >= *gone_after) {
            return LinkStatus::closed;
        }
        if (!typed_while_sending.empty() && sent.size() >= typed_while_sending.front().first) {
            arrived += typed_while_sending.front().second;
            typed_while_sending.pop_front();
            return LinkStatus::input;
        }
        std::size_t room = bytes.size();
        if (gone_after) {
            room = std::min(room, *gone_after - sent.size());
        }
        // Stopping exactly at n lets the next pass deliver the typing: with (3, "x") and 10 bytes,
        // 3 go out, then `input` is returned with `written` up by 3. The checks above leave `room`
        // at least 1.
        if (!typed_while_sending.empty()) {
            room = std::min(room, typed_while_sending.front().first - sent.size());
        }
        sent.append(bytes.substr(0, room));
        written += room;
        bytes.remove_prefix(room);
    }
    return LinkStatus::done;
}

} // namespace platform
