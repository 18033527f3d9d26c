/*
 * Runs one loop that joins the host's events to the relay. Each pass connects to the TNC if the
 * link is down and its pause is over, waits for an event no longer than the next deadline, hands
 * the event on and lets the relay do what is due. TncLink turns arriving bytes into frames for the
 * relay and decides when the link is lost; the relay's answers return through HostActions, which
 * writes frames and starts or ends sessions. The loop ends only when the host reports a stop.
 */
#include "stationhost/agw_serve.h"

#include "agw/frame_reader.h"
#include "stationhost/agw_relay.h"
#include "stationhost/reconnect_backoff.h"

#include <optional>

namespace stationhost {
namespace {

int milliseconds_until(AgwClock::time_point due)
{
    // Rounded up, so the wait does not end just before the deadline: 0.3 ms left gives 1, where
    // rounding down would give 0 and make the loop spin until the time came. A deadline already
    // past gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - AgwClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The relay's requests, carried out by the host.
struct HostActions final : AgwActions {
    HostActions(const Options& options, platform::RelayHost& host, platform::LogSink& log)
        : options(options), host(host), sink(log)
    {}

    void send_frame(const agw::Frame& frame) override { host.send_service(agw::encode(frame)); }

    bool start_session(int id, const agw::Call& own, const agw::Call& remote) override
    {
        const auto started = host.start_session(id, session_arguments(options, own, remote));
        if (!started) {
            // Returning false makes the relay disconnect the station, so the reason is logged
            // here, where it is known.
            log("cannot start a session for " + remote.text() + ": " + started.error().reason);
            return false;
        }
        log(remote.text() + " connected to " + own.text());
        return true;
    }

    bool to_session(int id, std::string_view bytes) override { return host.to_session(id, bytes); }
    void end_session(int id) override { host.end_session(id); }
    void log(const std::string& line) override { sink.write_line("agw: " + line); }

    const Options& options;
    platform::RelayHost& host;
    platform::LogSink& sink;
};

// The TNC's connection: made, read frame by frame, lost and made again after a back-off.
struct TncLink {
    TncLink(const Options& options, platform::RelayHost& host, AgwRelay& relay, HostActions& actions)
        : address(options.agw.tnc), host(host), relay(relay), actions(actions)
    {}

    void try_connect(AgwClock::time_point now)
    {
        const auto made = host.connect_service(address, agw_connect_timeout_ms);
        if (!made) {
            // Only the first failure in a row is logged; a TNC that stays away would otherwise add
            // a line with each attempt. A successful connection arms the message again.
            if (!unreachable_told) {
                actions.log("cannot connect to the TNC at " + address.text() + ": " + made.error().reason
                            + "; trying again");
                unreachable_told = true;
            }
            // The clock is read again because the attempt may have taken up to
            // agw_connect_timeout_ms; the pause counts from its end, not from `now`.
            next_try = AgwClock::now() + backoff.next();
            return;
        }
        actions.log("connected to the TNC at " + address.text());
        unreachable_told = false;
        up = true;
        registered_told = false;
        // A fresh reader, because half a frame left from the old connection would otherwise be
        // joined to the first bytes of the new one.
        reader = agw::FrameReader();
        // Comes after the connection is made, since the relay sends its registrations through the
        // host at once.
        relay.tnc_connected(now);
    }

    void lose(const std::string& why)
    {
        actions.log("the TNC connection is gone (" + why + "); the open sessions end, connecting again");
        host.drop_service();
        // Ends the open sessions through HostActions and leaves the relay without connections,
        // ready for the next tnc_connected().
        relay.tnc_lost();
        up = false;
        next_try = AgwClock::now() + backoff.next();
    }

    void bytes(std::string_view arrived, AgwClock::time_point now)
    {
        // One arrival may hold several frames or only part of one, so reading goes on until the
        // reader has nothing more to give.
        while (auto got = reader.read(arrived)) {
            if (got->ok()) {
                relay.frame(**got, now);
                continue;
            }
            const agw::ReadFault& fault = got->error();
            if (fault.recoverable()) {
                actions.log("dropped " + agw::describe(fault) + " from the TNC");
            } else {
                // After this the relay has dropped its connections, so the rest of the bytes must
                // not reach it: return at once.
                lose(agw::describe(fault));
                return;
            }
        }
        if (relay.registered() && !registered_told) {
            // The TNC has answered: a later loss is tried again soon.
            backoff.reset();
            registered_told = true;
        }
    }

    platform::HostPort address;
    platform::RelayHost& host;
    AgwRelay& relay;
    HostActions& actions;
    ReconnectBackoff backoff;
    agw::FrameReader reader;
    bool up = false;
    bool unreachable_told = false;
    // Makes the back-off start over once per connection, and only after the registrations were
    // answered. A TNC that accepts connections but never answers thus does not shorten the pauses.
    bool registered_told = false;
    // Starts as the current time, so the first pass of the loop connects without a pause.
    AgwClock::time_point next_try = AgwClock::now();
};

} // namespace

std::vector<std::string> session_arguments(const Options& options, const agw::Call& own, const agw::Call& remote)
{
    // CR unless the options say otherwise: the one given later counts.
    std::vector<std::string> words{"session", "--call=" + own.text(), "--remote=" + remote.text(),
                                   std::string("--line-end=") + agw_line_end};
    words.insert(words.end(), options.agw.session_words.begin(), options.agw.session_words.end());
    return words;
}

int serve_agw(const Options& options, platform::RelayHost& host, platform::LogSink& log)
{
    // Each of these three keeps references to the ones before it, so the order of declaration
    // matters.
    HostActions actions(options, host, log);
    AgwRelay relay(options.agw.calls, static_cast<std::size_t>(options.agw.paclen), actions);
    TncLink tnc(options, host, relay, actions);
    for (;;) {
        if (!tnc.up && AgwClock::now() >= tnc.next_try) {
            tnc.try_connect(AgwClock::now());
        }
        // With the link up the relay's next deadline counts, and there may be none, which is
        // passed on as -1. With it down only the next attempt matters.
        const std::optional<AgwClock::time_point> due = tnc.up ? relay.next_due() : tnc.next_try;
        const auto event =
            host.wait(due ? milliseconds_until(*due) : -1, [&](int id) { return relay.session_room(id); });
        const auto now = AgwClock::now();
        switch (event.kind) {
        case platform::RelayEvent::Kind::stopped:
            actions.log("stopped; the open sessions end");
            host.end_all_sessions(agw_stop_grace_ms);
            return 0;
        case platform::RelayEvent::Kind::service_bytes:
            tnc.bytes(event.bytes, now);
            break;
        case platform::RelayEvent::Kind::service_closed:
            tnc.lose(event.reason);
            break;
        case platform::RelayEvent::Kind::session_bytes:
            relay.session_bytes(event.session, event.bytes, now);
            break;
        case platform::RelayEvent::Kind::session_closed:
            relay.session_closed(event.session, now);
            break;
        case platform::RelayEvent::Kind::timeout:
            break;
        }
        // Runs after every event, not just after a timeout, so steady traffic cannot put off
        // queries and limits. If the link was lost in the switch above, `up` is already false and
        // lose() does not run twice in one pass.
        if (tnc.up && !relay.tick(now)) {
            tnc.lose("it left a question unanswered");
        }
    }
}

} // namespace stationhost
