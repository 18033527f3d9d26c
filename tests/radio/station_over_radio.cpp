/*
 * Drives one station-host process and its callers through the two modems of a RadioLink, and
 * measures what crosses the air. An OverRadio prepares directories and program links when it is
 * built; files are offered and the host is started on top of that, and a session then runs
 * connect, greeting, request, answer and //Quit in that order, each step waiting for the one
 * before. The partfetch run and the raw push need only the link, and give times to set beside a
 * session's. Sessions and the raw push read their end times from the AgwPeer's record of the last
 * data, not from when a wait returned.
 */
#include "tests/radio/station_over_radio.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace radio {
namespace {

double seconds_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// Links the three built tools under the names the host finds in its --programs directory. The link
// is kept by reference, so it must outlive this object.
OverRadio::OverRadio(const RadioLink& link) : link(link)
{
    // Only the first element spells out its type: the list's element type is deduced from it, and
    // the two bare braces after it are converted to that type.
    for (const auto& [name, path] : {std::pair<const char*, const char*>{"torven", TORVEN_PROGRAM},
                                     {"lismet", LISMET_PROGRAM},
                                     {"qth", QTH_PROGRAM}}) {
        if (::symlink(path, (programs.path + "/" + name).c_str()) != 0) {
            throw std::runtime_error(std::string("cannot link ") + name);
        }
    }
}

void OverRadio::offer(const std::string& name, const std::string& bytes) const
{
    test_support::write_file(offer_dir.path + "/" + name, bytes);
}

std::string OverRadio::offered(const std::string& name) const
{
    return test_support::read_file(offer_dir.path + "/" + name);
}

// The host's own log and its printed output go to two files in one directory, which log() reads
// back. The offer directory reaches it through the environment, not the command line.
void OverRadio::start_host()
{
    host = Process({STATION_HOST_PROGRAM, "agw", "--call", host_call.text(), "--tnc",
                    "127.0.0.1:" + std::to_string(link.agw_port(Side::host)), "--programs", programs.path, "--log",
                    logs.path + "/log"},
                   logs.path + "/output", {"SERVINDIR=" + offer_dir.path, "SERVOUTDIR=" + out_dir.path});
}

// A file that cannot be opened counts as empty, so this can be called before start_host() and in
// the message of a failed test.
std::string OverRadio::log() const
{
    return "--- station-host log\n" + test_support::read_file_if_open(logs.path + "/log").value_or("")
           + "\n--- station-host output\n" + test_support::read_file_if_open(logs.path + "/output").value_or("");
}

Served OverRadio::serve(AgwPeer& remote, const agw::Call& call, const std::string& request, std::string_view done,
                        std::chrono::milliseconds limit) const
{
    Served served;
    // A reference, not a copy: the waits below add to this same record, so its bytes and times are
    // current after each of them.
    auto& session = remote.connection(call, host_call);
    const auto connecting = Clock::now();
    remote.connect(call, host_call);
    // Without a greeting nothing is asked: whole stays false, the times stay 0, and received shows
    // how far the session came.
    if (!remote.wait_for(call, host_call, greeting_end, answer_limit)) {
        served.received = session.received;
        return served;
    }
    served.up = session.last_data;
    // Marks where the answer begins, so that neither the search for `done` nor the answer takes in
    // the greeting. With 200 bytes received so far, both start at offset 200. The second wait
    // looks for the CR from where `done` was found; && makes that find run only once `done` has
    // arrived.
    const std::size_t start = session.received.size();
    const auto asked = Clock::now();
    remote.send(call, host_call, request + "\r");
    // The answer ends with the line that holds `done`.
    const bool answered = remote.wait_for(call, host_call, done, limit, start)
                          && remote.wait_for(call, host_call, "\r", answer_limit, session.received.find(done, start));
    // Taken before //Quit is sent, so that what the host says in parting is left out of the answer
    // and its time; `received` is copied last and includes it.
    served.answer = session.received.substr(start);
    served.seconds = seconds_between(asked, session.last_data);
    served.from_connect = seconds_between(connecting, session.last_data);
    const auto quitting = Clock::now();
    remote.send(call, host_call, "//Quit\r");
    served.whole = answered && remote.wait_gone(call, host_call, quit_limit);
    served.quit_seconds = seconds_between(quitting, session.went);
    served.received = session.received;
    return served;
}

std::string OverRadio::joined(const std::string& capture) const
{
    const test_support::ScratchDir work;
    test_support::write_file(work.path + "/session.log", capture);
    // A directory apart from the capture, so that the listing below holds only what partjoin
    // wrote.
    const std::string into = work.path + "/received";
    test_support::make_directory(into);
    const auto result = test_support::run_program(PARTJOIN_PROGRAM, {"-d", into, work.path + "/session.log"}, {});
    const auto files = test_support::list_directory(into);
    // Two or more joined files give an empty result just as none does, since the caller expects
    // exactly one.
    if (result.exit_code != 0 || files.size() != 1) {
        return "";
    }
    return test_support::read_file(into + "/" + files.front());
}

Fetched fetch(const RadioLink& link, const std::string& directory, const std::vector<std::string>& files,
              std::chrono::seconds limit)
{
    std::vector<std::string> command = {
        PARTFETCH_PROGRAM, "-d",      directory,
        "--quiet",         "--agw",   "127.0.0.1:" + std::to_string(link.agw_port(Side::remote)),
        "--call",          "N0BBB-1", host_call.text()};
    command.insert(command.end(), files.begin(), files.end());
    // Beside the directory and not in it, so that the log is not among the fetched files.
    const std::string log = directory + ".log";
    Fetched fetched;
    const auto started = Clock::now();
    Process running(command, log);
    int status = 0;
    rusage usage{};
    // wait4 gives this one child's resource usage together with its status. WNOHANG makes it
    // return 0 while the child runs, so the limit can be checked; the 10 ms sleep is also about
    // how much the wall time may come out too long.
    while (::wait4(running.pid, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() - started > limit) {
            running.stop();
            // After a timeout only the output is filled in: exit_code stays -1 and the measures
            // stay 0.
            fetched.output = test_support::read_file_if_open(log).value_or("");
            return fetched;
        }
        std::this_thread::sleep_for(10ms);
    }
    fetched.seconds = seconds_between(started, Clock::now());
    // The child is reaped by now and its number may go to another process, so `running` must no
    // longer hold it.
    running.pid = -1; // waited for
    fetched.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // User and system time are summed as whole seconds and microseconds apart: 1 s 250000 us and 0
    // s 500000 us give 1.75.
    fetched.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                          + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    fetched.peak_kib = usage.ru_maxrss;
    fetched.output = test_support::read_file_if_open(log).value_or("");
    return fetched;
}

double raw_push(const RadioLink& link, AgwPeer& remote, std::string_view bytes)
{
    const agw::Call raw_call = *agw::Call::parse("N0RAW");
    AgwPeer pusher(link.agw_port(Side::host));
    // Registered before the remote calls, so that the host's modem knows the call when the
    // connection comes in.
    pusher.register_call(raw_call);
    remote.connect(remote_call, raw_call);
    if (!remote.wait_up(remote_call, raw_call, answer_limit) || !pusher.wait_up(raw_call, remote_call, answer_limit)) {
        throw std::runtime_error("the raw push found no connection");
    }
    // A greeting first, as the host's: the modems settle the connection's parameters (XID) while
    // the first frames go, and the request waits for that in both.
    pusher.send(raw_call, remote_call, "raw push\r");
    if (!remote.wait_for(remote_call, raw_call, "raw push\r", answer_limit)) {
        throw std::runtime_error("the raw push's greeting did not arrive");
    }
    // The bytes already there are counted, so that the checks below look only at what follows the
    // greeting.
    const std::size_t greeting = remote.connection(remote_call, raw_call).received.size();
    const auto asked = Clock::now();
    remote.send(remote_call, raw_call, "go\r");
    if (!pusher.wait_for(raw_call, remote_call, "\r", answer_limit)) {
        throw std::runtime_error("the raw push was never asked");
    }
    pusher.send(raw_call, remote_call, bytes);
    auto& received = remote.connection(remote_call, raw_call);
    // Three times what the bytes take at the modem's bit rate, and a minute.
    const auto limit = std::chrono::seconds(bytes.size() * 8 * 3 / static_cast<std::size_t>(link.baud()) + 60);
    // The wait ends on the number of bytes alone; the comparison after it also catches altered and
    // surplus bytes.
    if (!remote.pump_until([&] { return received.received.size() >= greeting + bytes.size(); }, limit)
        || received.received.substr(greeting) != bytes) {
        throw std::runtime_error("the raw push did not arrive whole");
    }
    const double seconds = seconds_between(asked, received.last_data);
    // The time is already taken, so how long the connection needs to end does not count in it.
    remote.disconnect(remote_call, raw_call);
    remote.wait_gone(remote_call, raw_call, quit_limit);
    return seconds;
}

} // namespace radio
