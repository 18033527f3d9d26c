#pragma once
// The relay between a TNC's AGW interface and the sessions it serves, one for each remote
// station connected to one of the calls: frames from the TNC become bytes on the session's link,
// and what the session sends becomes data frames, handed to the TNC only while few enough of
// that connection's frames wait there, so that the link stays full and a //CUT costs at most
// one window. No system call here: the host does what the relay asks (AgwActions) and tells it
// what came and when.

#include "agw/call.h"
#include "agw/frame.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stationhost {

using AgwClock = std::chrono::steady_clock;

/// Frames of one connection that may wait at the TNC: AX.25 2.2's window at a soundcard TNC's
/// defaults, which keeps the link full (a smaller bound slowed it: 8 frames to 1.5-1.7 times a raw
/// push, 4 to 2.5 times).
inline constexpr int agw_window_frames = 32;
/// While a connection may hand over nothing (its window is full, or its session has ended and
/// what waits at the TNC must go out first), the TNC is asked this often how many frames wait.
inline constexpr std::chrono::milliseconds agw_query_interval{100};
/// A TNC that answers a registration or a query not within this is taken as gone.
inline constexpr std::chrono::seconds agw_answer_limit{5};
/// After its session ended, what waits at the TNC may take this long to go out (a full window at
/// 1200 baud takes over a minute) before the connection is cut regardless.
inline constexpr std::chrono::seconds agw_drain_limit{180};
/// After the disconnect was asked for, the TNC's word that the link is gone is awaited this long.
inline constexpr std::chrono::seconds agw_disconnect_limit{30};
/// The most sessions at once; a station connecting beyond is disconnected.
inline constexpr std::size_t agw_sessions_max = 32;

/// What the relay asks of the host.
struct AgwActions {
    virtual ~AgwActions() = default;
    /// Writes a frame to the TNC.
    virtual void send_frame(const agw::Frame& frame) = 0;
    /// Starts the session `id` for `remote` connected to `own`; false (with a log line of the
    /// host's) when it cannot be started.
    virtual bool start_session(int id, const agw::Call& own, const agw::Call& remote) = 0;
    /// Hands bytes from the remote to the session; false when its link holds too much already
    /// and they were dropped.
    virtual bool to_session(int id, std::string_view bytes) = 0;
    /// Closes the session's link, as a link that is gone: the session ends.
    virtual void end_session(int id) = 0;
    virtual void log(const std::string& line) = 0;
};

class AgwRelay {
public:
    AgwRelay(std::vector<agw::Call> calls, std::size_t paclen, AgwActions& actions);

    /// The TNC connection is new: every call is registered.
    void tnc_connected(AgwClock::time_point now);
    /// The TNC connection is gone: every session ends as on a closed link.
    void tnc_lost();
    /// Whether the TNC has answered every registration since it was connected.
    bool registered() const { return registrations_awaited == 0 && tnc_up; }

    /// A frame from the TNC.
    void frame(const agw::Frame& frame, AgwClock::time_point now);

    /// How many bytes the session `id` may hand over now: 0 while its window is full, or it
    /// has no connection; else a frame's worth.
    std::size_t session_room(int id) const;
    /// Bytes the session sent, no more than `session_room` allowed: one data frame.
    void session_bytes(int id, std::string_view bytes, AgwClock::time_point now);
    /// The session's link closed (the session ended): once what waits at the TNC has gone out,
    /// the connection is cut.
    void session_closed(int id, AgwClock::time_point now);

    /// What is due by now: queries, disconnects, limits. False when the TNC left something
    /// unanswered too long: its connection is to be started again.
    bool tick(AgwClock::time_point now);
    /// When tick() has something to do next; none while nothing is awaited.
    std::optional<AgwClock::time_point> next_due() const;

    /// The ids of the sessions whose links are open.
    std::vector<int> open_sessions() const;

private:
    struct Connection {
        agw::Call own;
        agw::Call remote;
        int waiting = 0;          ///< frames at the TNC as far as known
        int sent_since_query = 0; ///< frames handed over since the query in flight was sent
        std::optional<AgwClock::time_point> query_sent;
        std::optional<AgwClock::time_point> next_query;
        bool session_open = true;
        std::optional<AgwClock::time_point> closed_at;     ///< when the session ended
        std::optional<AgwClock::time_point> disconnect_at; ///< when the disconnect was asked for
    };

    /// The connection between the calls `a` and `b`, in either order.
    std::optional<int> id_of(const std::string& a, const std::string& b) const;
    Connection* find(int id);
    const Connection* find(int id) const;
    const agw::Call* own_call(const std::string& text) const;
    void query(Connection& connection, AgwClock::time_point now);
    void disconnect(Connection& connection, AgwClock::time_point now);
    void connected(const agw::Frame& frame);
    void answered(Connection& connection, int waiting, AgwClock::time_point now);
    void forget(int id);

    std::vector<agw::Call> calls;
    std::size_t paclen;
    AgwActions& actions;
    std::map<int, Connection> connections;
    int next_id = 1;
    bool tnc_up = false;
    std::size_t registrations_awaited = 0;
    AgwClock::time_point registrations_sent;
};

} // namespace stationhost
