/*
 * Plays an AGW modem on a loopback port for one client at a time. A thread of its own accepts the
 * client, decodes its frames, answers them and records what they carried, while the test's thread
 * injects frames, switches behaviour and waits for records to appear. One mutex guards the
 * descriptors, switches and records that both threads use; the condition variable `changed` tells
 * waiting tests of new records, and a byte in the `wake` pipe brings the serving thread out of
 * poll when descriptors change or the end has come.
 */
#include "tests/support/fake_tnc.h"

#include "agw/frame_reader.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace test_support {
namespace {

// Builds a frame whose header agrees with its data. The length is taken before the data is moved
// away; in the other order it would come out wrong. Only data frames carry a protocol id, the
// others 0.
agw::Frame frame_between(agw::Kind kind, std::string_view from, std::string_view to, std::string data = {})
{
    agw::Frame frame;
    frame.header.kind = kind;
    frame.header.pid = kind == agw::Kind::data ? agw::pid_no_layer3 : 0;
    frame.header.call_from = std::string(from);
    frame.header.call_to = std::string(to);
    frame.header.data_length = static_cast<std::uint32_t>(data.size());
    frame.data = std::move(data);
    return frame;
}

// The count as four bytes, lowest first, whatever the byte order of the machine: 300 (0x12C)
// becomes 2C 01 00 00.
std::string count_bytes(int count)
{
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((static_cast<unsigned>(count) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Setting the descriptor to -1 keeps a second call from closing a number that the system has since
// given to something else, and poll skips negative descriptors.
void close_if_open(int& descriptor)
{
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

} // namespace

FakeTnc::FakeTnc()
{
    // Non-blocking, so that the serving thread can read the pipe until it is empty without getting
    // stuck there.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("no pipe for the fake TNC");
    }
    // Port 0 lets the system choose a free one. Listening starts before the thread does, so the
    // address is valid, and a client can connect, as soon as the constructor returns.
    listen_on(0);
    thread = std::thread([this] { serve(); });
}

FakeTnc::~FakeTnc()
{
    {
        // The flag is set before the wake byte is written, so the thread finds it when it comes
        // round its loop. The descriptors are closed only after the join, when no other thread can
        // be using them.
        const std::lock_guard lock(mutex);
        ending = true;
    }
    (void)!::write(wake[1], "x", 1);
    thread.join();
    close_if_open(client);
    close_if_open(listener);
    close_if_open(wake[0]);
    close_if_open(wake[1]);
}

// Called with the mutex held, or before the thread exists. `wanted` is 0 at the start and the
// earlier port in come_back().
void FakeTnc::listen_on(std::uint16_t wanted)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets come_back() bind the same port while connections of the earlier listener still linger
    // in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(wanted);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the fake TNC cannot listen on loopback");
    }
    // Read back from the socket, since with `wanted` 0 only the system knows the port.
    port = ntohs(address.sin_port);
}

std::string FakeTnc::address() const
{
    return "127.0.0.1:" + std::to_string(port);
}

void FakeTnc::serve()
{
    agw::FrameReader reader;
    for (;;) {
        // The pipe is polled in each round; the other two places start as -1, which poll ignores,
        // and stay so while there is no listener or no client.
        pollfd ready[3] = {{wake[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            const std::lock_guard lock(mutex);
            if (ending) {
                return;
            }
            ready[1].fd = listener;
            ready[2].fd = client;
        }
        // Waits without the mutex, so that tests can write and change switches meanwhile. On a
        // timeout or an error the loop starts again and looks at `ending` and the descriptors
        // afresh.
        if (::poll(ready, 3, 1000) <= 0) {
            continue;
        }
        char drained[64];
        while (::read(wake[0], drained, sizeof drained) > 0) {
        }
        const std::lock_guard lock(mutex);
        // The descriptors may have been closed or replaced while poll ran without the mutex, so an
        // event counts only if its descriptor is still the current one.
        if (ready[1].revents != 0 && listener == ready[1].fd) {
            const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0) {
                accept_times.push_back(Clock::now());
                // A new client replaces the old one. The old descriptor is still open during
                // accept, so the new one has a different number, and the check of ready[2] below
                // fails for this round instead of reading from a socket that was not polled.
                close_if_open(client);
                client = accepted;
                // A fresh reader, so that half a frame left from the old connection is not put
                // before the new one's bytes. Registrations belong to a connection too and start
                // empty.
                reader = agw::FrameReader();
                registered.clear();
                // The accept time is already recorded, so connections dropped here still count for
                // wait_accepted().
                if (closing_at_once) {
                    close_if_open(client);
                }
                changed.notify_all();
            }
        }
        if (ready[2].revents != 0 && client == ready[2].fd) {
            char buffer[4096];
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            // End of stream and a read error are treated alike: the client is gone, and the
            // listener goes on waiting for the next.
            if (got <= 0) {
                close_if_open(client);
                continue;
            }
            std::string_view bytes(buffer, static_cast<std::size_t>(got));
            // One read may complete several frames or none; frames the reader reports as faulty
            // are passed over without an answer.
            while (auto one = reader.read(bytes)) {
                if (one->ok()) {
                    handle(**one);
                }
            }
            changed.notify_all();
        }
    }
}

// With the mutex held.
void FakeTnc::handle(const agw::Frame& frame)
{
    const agw::Header& header = frame.header;
    switch (header.kind) {
    case agw::Kind::register_call:
        // Recorded even when not answering, so a test can see the request of a client that is left
        // without a reply.
        registered.push_back(header.call_from);
        if (answering) {
            write_locked(agw::encode(frame_between(agw::Kind::register_call, header.call_from, "", "\x01")));
        }
        return;
    case agw::Kind::outstanding:
        if (answering) {
            // Reports the frames counted for that remote since the last release() or connect();
            // with holding never switched on, the count is 0.
            write_locked(agw::encode(frame_between(agw::Kind::outstanding, header.call_from, header.call_to,
                                                   count_bytes(waiting_by[header.call_to]))));
        }
        return;
    case agw::Kind::data:
        received_by[header.call_to] += frame.data;
        ++frames_by[header.call_to];
        longest = std::max(longest, frame.data.size());
        // While holding, each data frame stays counted as unsent. Three frames without a release()
        // make the count 3, and `most` keeps the highest count of any one remote.
        if (holding) {
            most = std::max(most, ++waiting_by[header.call_to]);
        }
        return;
    case agw::Kind::disconnect:
        disconnected_by[header.call_to] = true;
        // The calls are swapped, because the answer comes from the remote the client was talking
        // to. It is sent even when answering is off.
        write_locked(agw::encode(frame_between(agw::Kind::disconnect, header.call_to, header.call_from,
                                               "*** DISCONNECTED From Station " + header.call_to + "\r")));
        return;
    default:
        others.push_back(frame);
        return;
    }
}

// The mutex must be held. Without a client the bytes are dropped silently.
void FakeTnc::write_locked(const std::string& bytes)
{
    std::string_view rest = bytes;
    while (client >= 0 && !rest.empty()) {
        // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a write to a closed connection into an error; otherwise SIGPIPE would end the
        // whole test program.
        const ssize_t sent = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            close_if_open(client);
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Takes the mutex itself, so code that already holds it must call write_locked() instead.
void FakeTnc::write(const std::string& bytes)
{
    const std::lock_guard lock(mutex);
    write_locked(bytes);
}

void FakeTnc::set_answering(bool on)
{
    const std::lock_guard lock(mutex);
    answering = on;
}

void FakeTnc::set_closing_at_once(bool on)
{
    const std::lock_guard lock(mutex);
    closing_at_once = on;
}

void FakeTnc::hold(bool on)
{
    const std::lock_guard lock(mutex);
    holding = on;
}

// Sets the counts back to zero but leaves holding on, so frames that come later are counted again
// from 1.
void FakeTnc::release()
{
    const std::lock_guard lock(mutex);
    waiting_by.clear();
}

// Drops client and listener, so that new connections are refused until come_back(). The wake byte
// ends a poll that still watches the old descriptors.
void FakeTnc::go_away()
{
    const std::lock_guard lock(mutex);
    close_if_open(client);
    close_if_open(listener);
    (void)!::write(wake[1], "x", 1);
}

void FakeTnc::come_back()
{
    const std::lock_guard lock(mutex);
    // `port` still holds the number from the first listen, so a client finds the modem at the
    // address it knows. Without the wake byte the new listener could go unwatched until poll's
    // one-second timeout.
    listen_on(port);
    (void)!::write(wake[1], "x", 1);
}

void FakeTnc::connect(std::string_view remote, std::string_view own)
{
    {
        // Clears what an earlier session with this remote left behind, before the client can
        // answer the new one. The frame counts and the two maxima are kept. The block ends first
        // because write() locks the mutex again.
        const std::lock_guard lock(mutex);
        disconnected_by.erase(std::string(remote));
        received_by.erase(std::string(remote));
        waiting_by.erase(std::string(remote));
    }
    write(agw::encode(
        frame_between(agw::Kind::connect, remote, own, "*** CONNECTED To Station " + std::string(remote) + "\r")));
}

void FakeTnc::type(std::string_view remote, std::string_view own, std::string_view text)
{
    // Sends the text in frames of at most 256 bytes: 600 bytes go as 256, 256 and 88. An empty
    // text sends nothing.
    for (; !text.empty(); text.remove_prefix(std::min<std::size_t>(text.size(), 256))) {
        write(agw::encode(frame_between(agw::Kind::data, remote, own, std::string(text.substr(0, 256)))));
    }
}

// The remote ends the session here; wait_disconnected() does not see this, as it waits for a
// disconnect frame from the client.
void FakeTnc::disconnect(std::string_view remote, std::string_view own)
{
    write(agw::encode(frame_between(agw::Kind::disconnect, remote, own,
                                    "*** DISCONNECTED From Station " + std::string(remote) + "\r")));
}

// Sends the bytes as they are, without a header, so a test can send broken or partial frames.
void FakeTnc::send_raw(std::string_view bytes)
{
    write(std::string(bytes));
}

// Looks at the current connection only, since each accept empties the list.
bool FakeTnc::wait_registered(std::string_view call, int timeout_ms)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return std::find(registered.begin(), registered.end(), call) != registered.end(); });
}

bool FakeTnc::wait_received(std::string_view remote, std::string_view text, std::size_t from, int timeout_ms)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        const auto found = received_by.find(std::string(remote));
        // `from` skips what came earlier: with 40 bytes received and from = 40, only a match in
        // later bytes counts.
        return found != received_by.end() && found->second.size() >= from
               && found->second.find(text, from) != std::string::npos;
    });
}

bool FakeTnc::wait_disconnected(std::string_view remote, int timeout_ms)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return disconnected_by[std::string(remote)]; });
}

// `count` is the total since construction; go_away() and come_back() do not set it back.
bool FakeTnc::wait_accepted(std::size_t count, int timeout_ms)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return accept_times.size() >= count; });
}

// Returns a copy, as the serving thread may add to the original once the mutex is released.
std::string FakeTnc::received(std::string_view remote) const
{
    const std::lock_guard lock(mutex);
    const auto found = received_by.find(std::string(remote));
    return found == received_by.end() ? std::string() : found->second;
}

std::size_t FakeTnc::longest_frame() const
{
    const std::lock_guard lock(mutex);
    return longest;
}

int FakeTnc::most_waiting() const
{
    const std::lock_guard lock(mutex);
    return most;
}

std::size_t FakeTnc::frames_to(std::string_view remote) const
{
    const std::lock_guard lock(mutex);
    const auto found = frames_by.find(std::string(remote));
    return found == frames_by.end() ? 0 : found->second;
}

std::vector<FakeTnc::Clock::time_point> FakeTnc::accepted() const
{
    const std::lock_guard lock(mutex);
    return accept_times;
}

std::vector<agw::Frame> FakeTnc::other_frames() const
{
    const std::lock_guard lock(mutex);
    return others;
}

} // namespace test_support
