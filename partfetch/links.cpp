/*
 * Wraps a TCP connection as the byte stream the fetch reads and writes, either plainly or inside
 * AGW frames. For AGW, agw_link sends the registration and the connect request, then pumps next()
 * until take() has noted an answer. From then on receive() pumps the same way, and send() cuts its
 * bytes into data frames. The flags that take() and next() set decide whether a call still touches
 * the socket, and whether the destructor has a session to end.
 */
#include "partfetch/links.h"

#include "agw/frame.h"
#include "agw/frame_reader.h"

#include <chrono>

namespace partfetch {
namespace {

/// Bytes read from a TCP connection at a time.
constexpr std::size_t read_block = 65536;
/// The data of one AGW frame sent: a line or two, within any TNC's packet length.
constexpr std::size_t agw_send_block = 128;
/// How long the TNC may take to confirm a disconnect.
constexpr int disconnect_wait_ms = 3000;
/// How long a write to the TNC or the station may find no room.
constexpr int write_stall_ms = 30000;

using platform::Arrival;
using platform::Result;
using Steady = std::chrono::steady_clock;

// Appends to `into` rather than replacing it. No byte within the timeout gives quiet; a read of
// zero bytes after the socket turned readable gives ended.
Result<Arrival> read_into(platform::TcpConnection& connection, std::string& into, int timeout_ms)
{
    const auto ready = connection.wait_readable(timeout_ms);
    if (!ready) {
        return ready.error();
    }
    if (!*ready) {
        return Arrival::quiet;
    }
    const std::size_t before = into.size();
    // Grown by a whole block for the read, then cut to what came: with 10 bytes held and 300 read,
    // the size goes 10, 65546, 310. A failed read cuts it back to 10.
    into.resize(before + read_block);
    const auto got = connection.read_some(std::span<char>(into.data() + before, read_block));
    into.resize(before + (got ? *got : 0));
    if (!got) {
        return got.error();
    }
    return *got == 0 ? Arrival::ended : Arrival::bytes;
}

struct TcpLink final : platform::Connection {
    explicit TcpLink(std::unique_ptr<platform::TcpConnection> connection) : connection(std::move(connection)) {}
    Result<Arrival> receive(std::string& into, int timeout_ms) override
    {
        return read_into(*connection, into, timeout_ms);
    }
    platform::Status send(std::string_view bytes) override { return connection->write_all(bytes, write_stall_ms); }
    std::unique_ptr<platform::TcpConnection> connection;
};

struct AgwLink final : platform::Connection {
    AgwLink(std::unique_ptr<platform::TcpConnection> connection, const agw::Call& own, const agw::Call& station)
        : connection(std::move(connection)), own(own), station(station)
    {}
    ~AgwLink() override
    {
        // A session that is already over, or a link that no longer works, gets no disconnect frame
        // and no wait.
        if (disconnected || broken) {
            return;
        }
        if (!connection->write_all(agw::encode(agw::make_frame(agw::Kind::disconnect, own, station)), write_stall_ms)) {
            return;
        }
        std::string ignored;
        const auto until = Steady::now() + std::chrono::milliseconds(disconnect_wait_ms);
        // Reads on until the TNC confirms, dropping late data; a quiet wait only goes round again,
        // so the deadline is what ends it.
        while (!disconnected && !broken && Steady::now() < until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now());
            ignored.clear();
            if (!next(ignored, static_cast<int>(left.count()))) {
                break;
            }
        }
    }
    AgwLink(const AgwLink&) = delete;
    AgwLink& operator=(const AgwLink&) = delete;

    // Waits for frames and takes them: the station's data is appended to `into`. False when the
    // wait ended without any frame of ours (time or the TNC's end).
    Result<Arrival> next(std::string& into, int timeout_ms)
    {
        const auto result = read_into(*connection, raw, timeout_ms);
        if (!result || *result != Arrival::bytes) {
            // Once set, broken stays set; a quiet wait leaves it as it was.
            broken = broken || !result || *result == Arrival::ended;
            return result;
        }
        std::string_view bytes = raw;
        // A frame split over two reads relies on the reader keeping its first half, because raw is
        // cleared after the loop.
        while (auto got = reader.read(bytes)) {
            if (!*got) {
                if (!got->error().recoverable()) {
                    broken = true;
                    return platform::Error{platform::ErrorKind::system, "the TNC sent " + agw::describe(got->error())};
                }
                continue;
            }
            take(**got, into);
        }
        raw.clear();
        return Arrival::bytes;
    }

    void take(const agw::Frame& frame, std::string& into)
    {
        // Only this session's frames: the TNC may serve others beside it.
        if (frame.header.call_from != station.text() || frame.header.call_to != own.text()) {
            // The answer to a registration does not name the station as its sender, so it has to
            // be picked up in this branch.
            if (frame.header.kind == agw::Kind::register_call) {
                registered = !frame.data.empty() && frame.data[0] == 1;
                answered_register = true;
            }
            return;
        }
        switch (frame.header.kind) {
        case agw::Kind::connect:
            connected = true;
            break;
        case agw::Kind::data:
            into += frame.data;
            break;
        case agw::Kind::disconnect:
            disconnected = true;
            break;
        default:
            break;
        }
    }

    Result<Arrival> receive(std::string& into, int timeout_ms) override
    {
        // Data kept from the connecting phase goes out before the flags are looked at, so it is
        // delivered even if the session has ended since.
        if (!pending.empty()) {
            into += pending;
            pending.clear();
            return Arrival::bytes;
        }
        if (disconnected || broken) {
            return Arrival::ended;
        }
        const auto result = next(into, timeout_ms);
        if (!result) {
            return result;
        }
        // next() also reports bytes for frames that carried no data for us, so `into` decides, and
        // the caller must pass it in empty. Data that arrived along with a disconnect is returned
        // first; the next call reports the end.
        if (!into.empty()) {
            return Arrival::bytes;
        }
        return disconnected || broken ? Arrival::ended : Arrival::quiet;
    }

    platform::Status send(std::string_view bytes) override
    {
        if (disconnected || broken) {
            return platform::Error{platform::ErrorKind::system, "the station has disconnected"};
        }
        // 300 bytes become frames of 128, 128 and 44, sent in one write.
        std::string frames;
        for (std::size_t at = 0; at < bytes.size(); at += agw_send_block) {
            frames += agw::encode(
                agw::make_frame(agw::Kind::data, own, station, std::string(bytes.substr(at, agw_send_block))));
        }
        return connection->write_all(frames, write_stall_ms);
    }

    std::unique_ptr<platform::TcpConnection> connection;
    agw::Call own;
    agw::Call station;
    agw::FrameReader reader;
    std::string raw;
    std::string pending; ///< what came before the connection was told
    // Tells a refusal apart from an answer that has not come yet.
    bool answered_register = false;
    bool registered = false;
    bool connected = false;
    bool disconnected = false;
    bool broken = false;
};

} // namespace

std::unique_ptr<platform::Connection> tcp_link(std::unique_ptr<platform::TcpConnection> connection)
{
    return std::make_unique<TcpLink>(std::move(connection));
}

Result<std::unique_ptr<platform::Connection>> agw_link(std::unique_ptr<platform::TcpConnection> connection,
                                                       const agw::Call& own, const agw::Call& station, int timeout_ms)
{
    auto link = std::make_unique<AgwLink>(std::move(connection), own, station);
    const auto failed = [&](std::string reason) {
        link->broken = true; // nothing to disconnect
        return platform::Error{platform::ErrorKind::system, std::move(reason)};
    };
    if (!link->connection->write_all(agw::encode(agw::make_frame(agw::Kind::register_call, own, own)), write_stall_ms)
        || !link->connection->write_all(agw::encode(agw::make_frame(agw::Kind::connect, own, station)),
                                        write_stall_ms)) {
        return failed("the TNC takes nothing");
    }
    // What the station sends at once, before the connection is told, is kept for the first receive.
    std::string early;
    const auto until = Steady::now() + std::chrono::milliseconds(timeout_ms);
    // One deadline covers all passes, so frames of other sessions cannot stretch the wait. A
    // remainder below 1 ms is cut to 0 and counts as run out.
    while (!link->connected) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now());
        if (left.count() <= 0) {
            return failed(station.text() + " did not answer");
        }
        const auto got = link->next(early, static_cast<int>(left.count()));
        if (!got) {
            return failed(got.error().reason);
        }
        // Looked at before the loop tests connected again, since one read can bring both the
        // refusal and a connect answer.
        if (link->answered_register && !link->registered) {
            return failed("the TNC refused the call " + own.text());
        }
        if (link->disconnected) {
            return failed(station.text() + " did not take the connection");
        }
        if (link->broken) {
            return failed("the TNC closed the connection");
        }
    }
    link->pending = std::move(early);
    return std::unique_ptr<platform::Connection>(std::move(link));
}

} // namespace partfetch
