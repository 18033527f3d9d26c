/*
 * Relays between the TNC's frames and the sessions, one connection per pair of calls. Frames come
 * in through frame, and a connect frame starts a session; session output leaves through
 * session_bytes, cut into data frames and counted in waiting until the TNC reports how many it
 * still holds. That count limits session_room and delays the disconnect after a session closes
 * until its output has gone out. The code keeps no timer of its own: the caller passes in the time
 * and has to call tick when next_due says so.
 */
#include "stationhost/agw_relay.h"

#include <algorithm>

namespace stationhost {
namespace {

std::string pair_of(const std::string& from, const std::string& to)
{
    return from + " to " + to;
}

// A 'Y' answer's count: four bytes, little-endian.
std::optional<int> waiting_of(const std::string& data)
{
    if (data.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        count |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    // The cap keeps the count positive as an int and leaves room to add to it in answered: four
    // bytes of 0xFF give 1048576, not -1.
    return static_cast<int>(std::min<std::uint32_t>(count, 1U << 20));
}

} // namespace

AgwRelay::AgwRelay(std::vector<agw::Call> calls, std::size_t paclen, AgwActions& actions)
    : calls(std::move(calls)), paclen(paclen), actions(actions)
{}

void AgwRelay::tnc_connected(AgwClock::time_point now)
{
    tnc_up = true;
    for (const agw::Call& call : calls) {
        actions.send_frame(agw::make_frame(agw::Kind::register_call, call, call));
    }
    // One answer is awaited for each call, and all of them share the one deadline that tick
    // checks.
    registrations_awaited = calls.size();
    registrations_sent = now;
}

void AgwRelay::tnc_lost()
{
    // A connection whose session has closed already is only dropped. A session_closed that comes
    // later for one of these ids finds no connection and does nothing.
    for (auto& [id, connection] : connections) {
        if (connection.session_open) {
            actions.end_session(id);
        }
    }
    connections.clear();
    tnc_up = false;
    registrations_awaited = 0;
}

std::optional<int> AgwRelay::id_of(const std::string& a, const std::string& b) const
{
    // Either order of the two calls matches, so it does not matter which end a frame names as its
    // sender. This relies on one connection per pair, which connected keeps by forgetting the old
    // one first.
    for (const auto& [id, connection] : connections) {
        const std::string& own = connection.own.text();
        const std::string& remote = connection.remote.text();
        if ((a == own && b == remote) || (a == remote && b == own)) {
            return id;
        }
    }
    return std::nullopt;
}

AgwRelay::Connection* AgwRelay::find(int id)
{
    const auto found = connections.find(id);
    return found == connections.end() ? nullptr : &found->second;
}

const AgwRelay::Connection* AgwRelay::find(int id) const
{
    const auto found = connections.find(id);
    return found == connections.end() ? nullptr : &found->second;
}

const agw::Call* AgwRelay::own_call(const std::string& text) const
{
    const auto found = std::find_if(calls.begin(), calls.end(), [&](const agw::Call& c) { return c.text() == text; });
    return found == calls.end() ? nullptr : &*found;
}

void AgwRelay::frame(const agw::Frame& frame, AgwClock::time_point now)
{
    const agw::Header& header = frame.header;
    const auto kind = static_cast<char>(header.kind);
    switch (header.kind) {
    case agw::Kind::register_call:
        if (registrations_awaited > 0) {
            --registrations_awaited;
        }
        // A refusal still counts as an answer: it is logged, the other calls stay in service and
        // tick does not time out over it.
        if (frame.data.size() != 1 || frame.data[0] != 1) {
            actions.log("the TNC did not register " + header.call_from + ": another application may hold it");
        }
        return;
    case agw::Kind::connect:
        connected(frame);
        return;
    case agw::Kind::data:
    case agw::Kind::disconnect:
    case agw::Kind::outstanding:
        break;
    default:
        actions.log(std::string("dropped a frame of kind '") + kind + "' from the TNC, which is not asked for");
        return;
    }
    const auto found = id_of(header.call_from, header.call_to);
    if (!found) {
        // A disconnect for a connection already forgotten is the TNC's late word on it.
        if (header.kind != agw::Kind::disconnect) {
            actions.log(std::string("dropped a frame of kind '") + kind + "' from the TNC for no connection ("
                        + pair_of(header.call_from, header.call_to) + ")");
        }
        return;
    }
    const int id = *found;
    Connection* connection = find(id);
    if (header.kind == agw::Kind::outstanding) {
        if (const auto waiting = waiting_of(frame.data)) {
            answered(*connection, *waiting, now);
        } else {
            actions.log("dropped an answer of the TNC on waiting frames that is not four bytes");
        }
        return;
    }
    // This frame ends the connection whoever began it. The session is told only if it is still
    // open; after its own close there is just the entry to remove.
    if (header.kind == agw::Kind::disconnect) {
        if (connection->session_open) {
            actions.log("the link to " + connection->remote.text() + " is gone");
            actions.end_session(id);
        }
        forget(id);
        return;
    }
    // A connection outlives its session while its last frames drain, so data may still arrive with
    // nobody to read it.
    if (!connection->session_open || frame.data.empty()) {
        return;
    }
    if (!actions.to_session(id, frame.data)) {
        actions.log("dropped " + std::to_string(frame.data.size()) + " bytes from " + connection->remote.text()
                    + ": its session reads nothing");
    }
}

void AgwRelay::connected(const agw::Frame& frame)
{
    const agw::Header& header = frame.header;
    const agw::Call* own = own_call(header.call_to);
    const auto remote = agw::Call::parse(header.call_from);
    if (own == nullptr || !remote) {
        actions.log("dropped a connection from " + pair_of(header.call_from, header.call_to)
                    + (own == nullptr ? ": not a call served here" : ": not a call AX.25 carries"));
        return;
    }
    // The old link is cleared before the limit is checked, so a station that connects again does
    // not count against itself when all places are taken.
    if (const auto old = id_of(header.call_from, header.call_to)) {
        // The TNC tells of a new link where the old one was never said to be gone.
        if (find(*old)->session_open) {
            actions.end_session(*old);
        }
        forget(*old);
    }
    if (connections.size() >= agw_sessions_max) {
        actions.log("refused " + remote->text() + ": " + std::to_string(agw_sessions_max) + " sessions are served");
        actions.send_frame(agw::make_frame(agw::Kind::disconnect, *own, *remote));
        return;
    }
    const int id = next_id++;
    // The entry is made only after the session has started, so a failed start leaves nothing to
    // undo but the link at the TNC.
    if (!actions.start_session(id, *own, *remote)) {
        actions.send_frame(agw::make_frame(agw::Kind::disconnect, *own, *remote));
        return;
    }
    Connection& connection = connections[id];
    connection.own = *own;
    connection.remote = *remote;
}

std::size_t AgwRelay::session_room(int id) const
{
    const Connection* connection = find(id);
    // The window counts frames, not bytes. As long as it is not full there is room for one whole
    // frame, so a session that sends no more than this adds one to waiting.
    if (connection == nullptr || !connection->session_open || connection->waiting >= agw_window_frames) {
        return 0;
    }
    return paclen;
}

void AgwRelay::session_bytes(int id, std::string_view bytes, AgwClock::time_point now)
{
    Connection* connection = find(id);
    if (connection == nullptr || bytes.empty()) {
        return;
    }
    // With a paclen of 256, 600 bytes go out as frames of 256, 256 and 88. paclen has to be at
    // least 1, or the loop would not end.
    for (; !bytes.empty(); bytes.remove_prefix(std::min(bytes.size(), paclen))) {
        actions.send_frame(agw::make_frame(agw::Kind::data, connection->own, connection->remote,
                                           std::string(bytes.substr(0, paclen))));
        ++connection->waiting;
        // A frame sent while a query is out may be missing from its answer, so it is counted apart
        // for answered to add.
        if (connection->query_sent) {
            ++connection->sent_since_query;
        }
    }
    if (!connection->query_sent) {
        query(*connection, now);
    }
}

void AgwRelay::session_closed(int id, AgwClock::time_point now)
{
    Connection* connection = find(id);
    if (connection == nullptr) {
        return;
    }
    connection->session_open = false;
    connection->closed_at = now;
    // With nothing waiting the link is cut at once. With a query out, its answer decides.
    // Otherwise a query is made due now, and the next tick sends it.
    if (connection->waiting == 0 && !connection->query_sent) {
        disconnect(*connection, now);
    } else if (!connection->query_sent) {
        connection->next_query = now;
    }
}

void AgwRelay::query(Connection& connection, AgwClock::time_point now)
{
    actions.send_frame(agw::make_frame(agw::Kind::outstanding, connection.own, connection.remote));
    connection.query_sent = now;
    connection.sent_since_query = 0;
    connection.next_query.reset();
}

void AgwRelay::answered(Connection& connection, int waiting, AgwClock::time_point now)
{
    // An answer without a query out would have no matching sent_since_query, so it is ignored.
    if (!connection.query_sent) {
        return;
    }
    // If the TNC reports 5 frames and 2 were sent after the query, 7 are taken as waiting.
    connection.waiting = waiting + connection.sent_since_query;
    connection.query_sent.reset();
    connection.sent_since_query = 0;
    if (connection.disconnect_at) {
        return;
    }
    if (!connection.session_open && connection.waiting == 0) {
        // Asking goes on only while something depends on the count: a full window that must open
        // again, or a closed session that must drain. Otherwise the next session_bytes sends a
        // query.
        disconnect(connection, now);
    } else if (connection.waiting >= agw_window_frames || !connection.session_open) {
        connection.next_query = now + agw_query_interval;
    }
}

void AgwRelay::disconnect(Connection& connection, AgwClock::time_point now)
{
    actions.send_frame(agw::make_frame(agw::Kind::disconnect, connection.own, connection.remote));
    // The entry stays until the TNC confirms with a disconnect frame or tick gives up waiting for
    // it; until then it still takes up one of the places for sessions.
    connection.disconnect_at = now;
    connection.next_query.reset();
}

void AgwRelay::forget(int id)
{
    connections.erase(id);
}

// Returns false when the TNC has left a registration or a query unanswered for too long.
// Connections past their limits are handled here without failing.
bool AgwRelay::tick(AgwClock::time_point now)
{
    if (registrations_awaited > 0 && now - registrations_sent >= agw_answer_limit) {
        actions.log("the TNC did not answer the registration within " + std::to_string(agw_answer_limit.count())
                    + " s");
        return false;
    }
    // Ids are collected first because erasing an entry inside the loop would invalidate the
    // iterator it stands on.
    std::vector<int> gone;
    for (auto& [id, connection] : connections) {
        if (connection.query_sent && now - *connection.query_sent >= agw_answer_limit) {
            actions.log("the TNC did not answer a query on waiting frames within "
                        + std::to_string(agw_answer_limit.count()) + " s");
            return false;
        }
        if (connection.disconnect_at) {
            if (now - *connection.disconnect_at >= agw_disconnect_limit) {
                gone.push_back(id);
            }
            // closed_at stays set after a disconnect, so without this skip the drain limit would
            // send another disconnect on each later tick.
            continue;
        }
        if (connection.closed_at && now - *connection.closed_at >= agw_drain_limit) {
            actions.log("cut the link to " + connection.remote.text()
                        + ": what waited at the TNC did not go out within " + std::to_string(agw_drain_limit.count())
                        + " s");
            disconnect(connection, now);
            continue;
        }
        if (connection.next_query && now >= *connection.next_query && !connection.query_sent) {
            query(connection, now);
        }
    }
    for (const int id : gone) {
        forget(id);
    }
    return true;
}

std::optional<AgwClock::time_point> AgwRelay::next_due() const
{
    std::optional<AgwClock::time_point> due;
    // Keeps the earlier of the two times; the result stays empty when nothing is being waited for.
    const auto earliest = [&](AgwClock::time_point at) { due = due ? std::min(*due, at) : at; };
    if (registrations_awaited > 0) {
        earliest(registrations_sent + agw_answer_limit);
    }
    for (const auto& [id, connection] : connections) {
        if (connection.query_sent) {
            earliest(*connection.query_sent + agw_answer_limit);
        }
        if (connection.next_query) {
            earliest(*connection.next_query);
        }
        // The same precedence as in tick: once a disconnect is sent, the drain limit no longer
        // counts. Reporting it would give a time already past that tick does not act on.
        if (connection.disconnect_at) {
            earliest(*connection.disconnect_at + agw_disconnect_limit);
        } else if (connection.closed_at) {
            earliest(*connection.closed_at + agw_drain_limit);
        }
    }
    return due;
}

std::vector<int> AgwRelay::open_sessions() const
{
    std::vector<int> open;
    for (const auto& [id, connection] : connections) {
        // Connections that are only draining or waiting for the TNC's disconnect are left out.
        if (connection.session_open) {
            open.push_back(id);
        }
    }
    return open;
}

} // namespace stationhost
