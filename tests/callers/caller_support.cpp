/*
 * Runs a daemon or other caller in a child process, with its files laid over the host's in a
 * private mount namespace, and plays the remote side of its connections over loopback TCP. A
 * fixture first asks whether the caller can start here, then settles the user it runs as, then
 * calls start(), which builds a Caller from the command, environment, log and mounts. Remote and
 * Forwarder carry the bytes, and the expect functions judge what arrived. Failures before exec
 * reach the parent only as exit code 126 and a line on the child's standard error. Waiting is
 * bounded by deadlines on the steady clock.
 */
#include "tests/callers/caller_support.h"

#include "platform/posix/exec_words.h"
#include "platform/system_error.h"
#include "tests/support/sevenplus_decoder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace callers {
namespace {

using platform::posix::UniqueFd;

constexpr auto end_after_sigterm = 3s; // a caller or host still there then is killed and a fault
constexpr auto poll_step = 10ms;

// Hands the result through, so that it can wrap a call in place; it must do so directly, since the
// reason comes from errno, which a later call may change.
int checked(int value, const char* what)
{
    if (value < 0) {
        throw std::runtime_error(std::string(what) + ": " + platform::last_errno_error().reason);
    }
    return value;
}

// Writes a reason to standard error and ends a child before exec; only calls that are safe
// between fork and exec.
[[noreturn]] void fail_in_child(const char* what)
{
    // The result is dropped because the child can report nowhere else. _exit leaves out the exit
    // handlers and stdio buffers copied from the parent, which would otherwise run or be flushed
    // twice.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, what, std::strlen(what));
    ::_exit(126);
}

// `value` in decimal into `digits`, ended by NUL, cut to `room`; without allocating.
void put_decimal(char* digits, std::size_t room, unsigned long value)
{
    // The digits come out lowest first, 305 as 5, 0, 3, and are turned round below. 24 places are
    // enough for the 20 digits of a 64-bit number, and the do loop gives "0" for zero.
    char reversed[24];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < sizeof reversed);
    // Cutting keeps the leading digits: 12345 with a room of 4 becomes "123". The room must be at
    // least 1, for the NUL.
    for (std::size_t i = 0; i < count && i + 1 < room; ++i) {
        digits[i] = reversed[count - 1 - i];
    }
    digits[std::min(count, room - 1)] = '\0';
}

// As fail_in_child, with the errno of the call that failed: "what (errno N)".
[[noreturn]] void fail_in_child(const char* what, int error)
{
    // At most 120 characters of the reason are taken, which leaves 40 for the 8 of " (errno ", up
    // to 23 digits, the closing two and the NUL.
    char line[160] = {};
    const char* before = " (errno ";
    std::strncat(line, what, sizeof line - 40);
    std::strcat(line, before);
    put_decimal(line + std::strlen(line), 24, static_cast<unsigned long>(error));
    std::strcat(line, ")\n");
    fail_in_child(line);
}

// Collects one colon-separated column of a table in the format of /etc/passwd, counted from 0:
// field 2 of "station:x:999:999:" is 999.
std::set<unsigned long> numbers_in_field(const std::string& table, int field)
{
    std::set<unsigned long> numbers;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string value;
        // The loop needs no body: each getline overwrites the value, so the last one read remains.
        for (int i = 0; i <= field && std::getline(fields, value, ':'); ++i) {
        }
        // Empty lines and empty fields are passed over; a field that does not begin with a number
        // makes stoul throw.
        if (!value.empty()) {
            numbers.insert(std::stoul(value));
        }
    }
    return numbers;
}

} // namespace

// The pairs are applied one after the other, so a later one also sees text that an earlier one put
// in.
std::string replaced(std::string text, const Replacements& replacements)
{
    for (const auto& [from, to] : replacements) {
        // The search goes on behind the inserted text, so a replacement that contains the text it
        // replaces is not replaced again. The text to find must not be empty, as it would match
        // without end.
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

std::string shipped(const std::string& relative_path)
{
    const auto text = test_support::read_file_if_open(std::string(SOURCE_DIR) + "/" + relative_path);
    // A missing file throws instead of giving an empty text, which a caller would take for an
    // empty configuration.
    if (!text) {
        throw std::runtime_error("the source tree has no " + relative_path);
    }
    return *text;
}

// Only whole CR LF pairs change: "A\r\nB\r\n" with "\r" becomes "A\rB\r".
std::string with_line_end(std::string_view crlf_text, std::string_view line_end)
{
    return replaced(std::string(crlf_text), {{"\r\n", std::string(line_end)}});
}

// The three paths are built from root, so root must be initialised before them, which the order of
// declaration in the class decides.
Station::Station() : bin(root.path + "/bin"), offer(root.path + "/offer"), out(root.path + "/out")
{
    namespace fs = std::filesystem;
    for (const auto& directory : {bin, offer, out}) {
        fs::create_directory(directory);
    }
    // When the variable is set, the installed programs are tested instead of the built ones; they
    // must have the same names there, and copy_file throws if one is missing.
    const char* installed = std::getenv("STATION_INSTALLED_BINDIR");
    for (const auto& [name, built] : std::map<std::string, std::string>{{"station-host", STATION_HOST_PROGRAM},
                                                                        {"torven", TORVEN_PROGRAM},
                                                                        {"lismet", LISMET_PROGRAM},
                                                                        {"qth", QTH_PROGRAM}}) {
        fs::copy_file(installed != nullptr ? std::string(installed) + "/" + name : built, bin + "/" + name);
    }
    for (const char* name : {"README.TXT", "TEST.BIN"}) {
        fs::copy_file(std::string(SOURCE_DIR) + "/examples/offer/" + name, offer + "/" + name);
    }
}

Replacements Station::paths() const
{
    return {{"@BINDIR@", bin}, {"/srv/station/offer", offer}, {"/srv/station/out", out}};
}

// The expected listing comes from running the program directly. It gets an output directory of its
// own, so that nothing it writes can land in `out`, which tests check for leftovers.
std::string Station::listing(const std::string& pattern) const
{
    test_support::ScratchDir direct_out;
    return test_support::run_program(bin + "/lismet", {pattern},
                                     {{"SERVINDIR", offer}, {"SERVOUTDIR", direct_out.path}})
        .output;
}

std::string Station::offered(const std::string& name) const
{
    return test_support::read_file(offer + "/" + name);
}

// Returns the reason why the caller cannot run here, or an empty string when it can.
std::string unavailable(const std::string& program, const std::string& package, bool private_mounts)
{
    if (::access(program.c_str(), X_OK) != 0) {
        return program + " is not installed (Debian package " + package + ")";
    }
    if (!private_mounts) {
        return "";
    }
    // Exactly what the caller's start does, on a file of the test's own.
    test_support::ScratchDir trial;
    // A bind mount needs an existing target, and a file can only be laid over a file.
    test_support::write_file(trial.path + "/source", "");
    test_support::write_file(trial.path + "/target", "");
    Caller caller({{"/bin/true"}, {}, trial.path + "/log", -1, -1, {{trial.path + "/source", trial.path + "/target"}}});
    // The program does nothing, so exit code 0 means that the namespace, the private / and the
    // bind mount all succeeded; otherwise the log holds the step that failed.
    if (caller.wait() == 0) {
        return "";
    }
    std::string said = test_support::read_file(caller.log);
    while (!said.empty() && said.back() == '\n') {
        said.pop_back();
    }
    return "no private mount namespace here: " + said + "; " + program
           + " gets its files laid over the host's in one, which needs root and / a mount point";
}

// FAIL and GTEST_SKIP return from this function only, so whoever calls it must test IsSkipped()
// and HasFailure() before going on.
void skip_for(const std::string& reason)
{
    if (reason.empty()) {
        return;
    }
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string_view(ci) == "true") {
        FAIL() << reason << ", and CI must run this test";
    }
    GTEST_SKIP() << reason;
}

// Uses the host's own user "station" if there is one and sets up no mounts then. Otherwise it
// writes copies of the user and group tables with that user added, for the caller alone to see.
StationUser::StationUser(const std::string& scratch)
{
    if (const passwd* own = ::getpwnam("station"); own != nullptr) {
        uid = own->pw_uid;
        gid = own->pw_gid;
        return;
    }
    const std::string users = test_support::read_file("/etc/passwd");
    const std::string groups = test_support::read_file("/etc/group");
    const auto taken_uids = numbers_in_field(users, 2);
    const auto taken_gids = numbers_in_field(groups, 2);
    // adduser --system takes the highest free number below 1000.
    unsigned long number = 999;
    // One number serves as both uid and gid, so it must be free in both tables: with 999 taken as
    // a uid and 998 as a gid, 997 is used. The search goes no lower than 100.
    while (number > 100 && (taken_uids.contains(number) || taken_gids.contains(number))) {
        --number;
    }
    uid = static_cast<uid_t>(number);
    gid = static_cast<gid_t>(number);
    const std::string id = std::to_string(number);
    // The host's entries are kept in front, so that root and the other users still resolve once
    // the file is laid over the real one.
    test_support::write_file(scratch + "/passwd",
                             users + "station:x:" + id + ":" + id + "::/nonexistent:/usr/sbin/nologin\n");
    test_support::write_file(scratch + "/group", groups + "station:x:" + id + ":\n");
    mounts = {{scratch + "/passwd", "/etc/passwd"}, {scratch + "/group", "/etc/group"}};
}

void StationUserTest::SetUp()
{
    skip_for(unavailable(program, package, true));
    if (IsSkipped() || HasFailure()) {
        return;
    }
    // The user must exist before start(), which passes its mounts to the caller, and `out` must
    // belong to it before a host running as that user can create anything there.
    user.emplace(scratch.path);
    ASSERT_EQ(0, ::chown(station.out.c_str(), user->uid, user->gid)) << station.out;
    start();
}

// Strings, descriptors and argument vectors are prepared before the fork, because the child may
// only make calls that are safe between fork and exec, and allocating is not.
Caller::Caller(const Start& start) : log(start.log)
{
    // Processes the caller leaves behind become this process's children, so that they can be
    // waited for and none outlives the test unnoticed.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    std::vector<std::string> settings = test_support::environment_words(start.environment);
    if (start.listener >= 0) {
        settings.push_back("LISTEN_FDS=1");
        // LISTEN_PID must name the process that receives the socket, whose number is known only
        // after the fork. 24 NULs reserve the room for the child to write it in; this entry must
        // stay the last, as it is found through back().
        settings.push_back("LISTEN_PID=" + std::string(24, '\0'));
    }
    const platform::posix::ExecWords argv(start.command);
    platform::posix::ExecWords envp(std::move(settings));
    char* listen_pid_digits = start.listener >= 0 ? envp.words.back().data() + std::strlen("LISTEN_PID=") : nullptr;

    // Both descriptors close on exec; the copies that dup2 makes as standard input, output and
    // error do not carry that flag and stay open.
    const UniqueFd null(checked(::open("/dev/null", O_RDONLY | O_CLOEXEC), "/dev/null"));
    const UniqueFd log_file(checked(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644), log.c_str()));
    pid = checked(::fork(), "fork");
    // From here on only the child runs. Its setsid makes it leader of a new group numbered pid,
    // which is what lets the destructor signal the caller and its children together.
    if (pid != 0) {
        return;
    }
    ::setsid();
    // With a connection, standard error goes to it too, so the reason for a failed start then
    // arrives at the remote and not in the log.
    const bool handed_over = start.connection >= 0;
    ::dup2(handed_over ? start.connection : null.get(), STDIN_FILENO);
    ::dup2(handed_over ? start.connection : log_file.get(), STDOUT_FILENO);
    ::dup2(handed_over ? start.connection : log_file.get(), STDERR_FILENO);
    if (start.listener >= 0) {
        // Socket activation expects the first socket as descriptor 3. dup2 of 3 onto itself would
        // change nothing and leave close-on-exec set, so in that case the flag is cleared
        // directly.
        if (start.listener == 3 ? ::fcntl(3, F_SETFD, 0) != 0 : ::dup2(start.listener, 3) != 3) {
            fail_in_child("the listening socket could not be passed on\n");
        }
        // execve keeps the process number, so the child's own is already the caller's.
        put_decimal(listen_pid_digits, 24, static_cast<unsigned long>(::getpid()));
    }
    if (!start.mounts.empty()) {
        if (::unshare(CLONE_NEWNS) != 0) {
            fail_in_child("unshare(CLONE_NEWNS) failed", errno);
        }
        // Else the bind mounts would reach the host wherever / is shared. It fails where / is
        // no mount point, as in a plain chroot.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            fail_in_child("/ could not be made private", errno);
        }
        // The mounts live in the child's namespace and vanish with its last process, so nothing
        // has to be unmounted.
        for (const auto& mount : start.mounts) {
            if (::mount(mount.source.c_str(), mount.target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                fail_in_child("a bind mount failed", errno);
            }
        }
    }
    ::execve(argv.get()[0], argv.get(), envp.get());
    // Reached only when execve has failed, since it does not return otherwise.
    fail_in_child("the caller could not be started\n");
}

Caller::~Caller()
{
    // A pid of 0 would make the kill below signal the test's own process group.
    if (pid <= 0) {
        return;
    }
    ::kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + end_after_sigterm;
    while (group_alive() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(poll_step);
    }
    if (group_alive()) {
        ADD_FAILURE() << "a process of the group of " << pid << " was still there " << end_after_sigterm.count()
                      << " s after SIGTERM; log:\n"
                      << test_support::read_file(log);
        ::kill(-pid, SIGKILL);
    }
    // Everything the caller started and left, whatever its group.
    const auto last = std::chrono::steady_clock::now() + end_after_sigterm;
    // waitpid gives 0 while children are still running and -1 once none is left, which ends the
    // loop early. It takes any child of this process, including that of another Caller.
    while (::waitpid(-1, nullptr, WNOHANG) >= 0 && std::chrono::steady_clock::now() < last) {
        std::this_thread::sleep_for(poll_step);
    }
}

// Gives the exit code, or -1 when the caller was ended by a signal, is still running at the limit,
// or has already been waited for elsewhere.
int Caller::wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(poll_step);
    }
}

bool Caller::group_alive() const
{
    // Ended children are collected first, because a zombie still counts as a member of the group
    // and would make it look alive. Their exit status is then lost to wait().
    while (::waitpid(-pid, nullptr, WNOHANG) > 0) {
    }
    return ::kill(-pid, 0) == 0;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reports through
// `port`. Connections queue in the backlog until they are accepted.
UniqueFd loopback_listener(int& port)
{
    constexpr int backlog = 8;
    UniqueFd listener(checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    checked(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), "bind");
    checked(::listen(listener.get(), backlog), "listen");
    checked(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), "getsockname");
    port = ntohs(address.sin_port);
    return listener;
}

UniqueFd loopback_connection(int port)
{
    UniqueFd socket(checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    checked(::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), "connect");
    return socket;
}

Remote::Remote(int port) : socket(loopback_connection(port)) {}

Forwarder::Forwarder(UniqueFd onward_socket, std::string first_bytes)
    : listener(loopback_listener(port)), onward(std::move(onward_socket)), first(std::move(first_bytes))
{
    // The thread uses the members, so it is started in the body, after all of them have been
    // initialised.
    worker = std::thread([this] {
        pass_on();
        onward.reset(); // a hang-up, as the end of the link is to the caller
    });
}

// Serves a single connection, passing bytes both ways until one end closes or fails, or neither
// sends anything for the whole wait limit.
void Forwarder::pass_on()
{
    pollfd waiting{listener.get(), POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(std::chrono::milliseconds(wait_limit).count())) <= 0) {
        return;
    }
    const UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ::send(onward.get(), first.data(), first.size(), MSG_NOSIGNAL);
    pollfd ends[2] = {{accepted.get(), POLLIN, 0}, {onward.get(), POLLIN, 0}};
    char bytes[65536];
    for (;;) {
        if (::poll(ends, 2, static_cast<int>(std::chrono::milliseconds(wait_limit).count())) <= 0) {
            return;
        }
        for (int from = 0; from < 2; ++from) {
            // A hang-up or error is also taken to recv, which then returns 0 or less and ends the
            // forwarding.
            if ((ends[from].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t got = ::recv(ends[from].fd, bytes, sizeof bytes, 0);
            if (got <= 0) {
                return;
            }
            // send may take only part of the bytes, so the rest is sent from where it stopped; 1 -
            // from is the opposite end.
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t done =
                    ::send(ends[1 - from].fd, bytes + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
                if (done <= 0) {
                    return;
                }
                sent += done;
            }
        }
    }
}

Forwarder::~Forwarder()
{
    // A thread still joinable when destroyed would terminate the program. The join can last until
    // an end closes or the wait limit runs out.
    worker.join();
}

Remote::Remote()
{
    // Makes both ends of a connection in one thread: the kernel completes the connect from the
    // listener's backlog, before accept is called.
    int port = 0;
    const UniqueFd listener = loopback_listener(port);
    *this = Remote(port);
    // Set after the assignment above, which replaces the whole object and would discard it.
    handed_over.reset(checked(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC), "accept"));
}

void Remote::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t done = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // A connection closed by the caller ends the sending silently, and MSG_NOSIGNAL keeps
        // SIGPIPE from ending the test; what arrived is left to show the fault.
        if (done <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
}

Remote::Read Remote::read_some(std::chrono::steady_clock::time_point deadline)
{
    // The time left is worked out anew on each call, so repeated reads share one deadline. It must
    // be above 0 for poll, where a negative timeout means waiting for ever.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{socket.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return Read::late;
    }
    char buffer[4096];
    const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
    // A reset connection counts as the end just as an orderly close does.
    if (got <= 0) {
        return Read::end;
    }
    received.append(buffer, static_cast<std::size_t>(got));
    return Read::more;
}

bool Remote::read_until(std::string_view text, std::size_t from, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // What has already arrived is searched before reading, and each search begins again at `from`,
    // so a text split over two reads is still found.
    while (received.find(text, from) == std::string::npos) {
        if (read_some(deadline) != Read::more) {
            return false;
        }
    }
    return true;
}

bool Remote::read_to_end(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Read read = Read::more;
    while ((read = read_some(deadline)) == Read::more) {
    }
    // False means the deadline passed with the connection still open; what came until then stays
    // in `received`.
    return read == Read::end;
}

void expect_file(const std::string& received, const std::string& line_end, const std::string& offered)
{
    const auto parts = test_support::cut_parts(received, line_end);
    // ASSERT leaves only this function, so the calling test goes on after the failure.
    ASSERT_FALSE(parts.empty()) << "no part arrived:\n" << received;
    const std::string decoded = test_support::decode_parts(parts);
    // Compared inside EXPECT_TRUE so that a failure prints the sizes and not the binary contents.
    EXPECT_TRUE(decoded == offered) << parts.size() << " parts decode to " << decoded.size() << " bytes, not the "
                                    << offered.size() << " offered";
}

void expect_no_false_line(const std::string& received)
{
    for (const char* false_line : {"ran longer", "Sorry"}) {
        EXPECT_EQ(std::string::npos, received.find(false_line)) << "\"" << false_line << "\" arrived:\n" << received;
    }
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace callers
