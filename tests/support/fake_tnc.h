#pragma once
// A stand-in for a soundcard TNC's AGW interface on loopback, for the tests of the programs that
// speak to one (POSIX only). It listens on 127.0.0.1 at a port the system gives and serves one
// application at a time from a thread of its own: it answers registrations and the queries on
// waiting frames itself, as a TNC does, and the test plays the remote stations: it connects
// them, types for them, reads what they receive, and cuts their links.
//
// The data frames the application sends count as waiting at the TNC until they go out: at once,
// or, while `hold()` is on, only when `release()` lets them; the queries are answered with that
// count, so a test can fill a connection's window and watch the application keep to it.

#include "agw/frame.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

class FakeTnc {
public:
    using Clock = std::chrono::steady_clock;

    FakeTnc();
    ~FakeTnc();
    FakeTnc(const FakeTnc&) = delete;
    FakeTnc& operator=(const FakeTnc&) = delete;

    /// "127.0.0.1:PORT", for the application's --tnc or --agw.
    std::string address() const;

    // What the TNC does by itself.
    /// With false it accepts and then says nothing, as a TNC that serves too many applications.
    void set_answering(bool answering);
    /// With true each accepted application is closed again at once, as a TNC that keeps failing.
    void set_closing_at_once(bool closing);
    /// With true the data frames sent to the remotes stay waiting until `release()`.
    void hold(bool holding);
    /// Every waiting frame goes out.
    void release();

    // The TNC going away and coming back.
    /// Closes the application's connection and listens no more (connections are refused).
    void go_away();
    /// Listens again on the same port.
    void come_back();

    // The remote stations.
    /// Station `remote` connects to the application's call `own`.
    void connect(std::string_view remote, std::string_view own);
    /// `remote` types `text`, in frames of at most 256 bytes.
    void type(std::string_view remote, std::string_view own, std::string_view text);
    /// The link of `remote` is gone.
    void disconnect(std::string_view remote, std::string_view own);
    /// Bytes as they stand, to the application.
    void send_raw(std::string_view bytes);

    // What was seen, each waited for at most `timeout_ms`.
    /// An application has connected and registered `call`.
    bool wait_registered(std::string_view call, int timeout_ms = 10000);
    /// What `remote` received holds `text` after `from`.
    bool wait_received(std::string_view remote, std::string_view text, std::size_t from = 0, int timeout_ms = 30000);
    /// The application has disconnected `remote`.
    bool wait_disconnected(std::string_view remote, int timeout_ms = 30000);
    /// `accepted()` has reached `count`.
    bool wait_accepted(std::size_t count, int timeout_ms = 30000);

    /// Everything `remote` has received.
    std::string received(std::string_view remote) const;
    /// The longest data frame the application has sent.
    std::size_t longest_frame() const;
    /// The most frames of one connection that were waiting at once.
    int most_waiting() const;
    /// The data frames sent to `remote` so far.
    std::size_t frames_to(std::string_view remote) const;
    /// When each application connection was accepted.
    std::vector<Clock::time_point> accepted() const;
    /// Frames from the application of kinds the TNC does not act on, for a test to look at.
    std::vector<agw::Frame> other_frames() const;

private:
    void serve();
    void listen_on(std::uint16_t port);
    void handle(const agw::Frame& frame);
    void write(const std::string& bytes);
    void write_locked(const std::string& bytes);

    mutable std::mutex mutex;
    std::condition_variable changed;
    int listener = -1;
    int client = -1;
    int wake[2] = {-1, -1}; ///< a pipe that wakes the thread when the test changes something
    std::uint16_t port = 0;
    bool answering = true;
    bool closing_at_once = false;
    bool holding = false;
    bool ending = false;
    std::vector<std::string> registered;
    std::map<std::string, std::string> received_by;
    std::map<std::string, std::size_t> frames_by;
    std::map<std::string, int> waiting_by;
    std::map<std::string, bool> disconnected_by;
    std::vector<Clock::time_point> accept_times;
    std::vector<agw::Frame> others;
    std::size_t longest = 0;
    int most = 0;
    std::thread thread;
};

} // namespace test_support
