// A preload library that lets Debian's real AX.25 daemon and node run on a host without AX.25:
// it stands in for the library's port list and for the kernel's AX.25 sockets, nothing else.
//
// - The port list: one port, AX25_STAND_IN_PORT="NAME CALL" (device ax0), in place of axports
//   matched against the kernel's interfaces.
// - The daemon's start: what the library's daemon_start leaves behind (a session of its own,
//   the working directory /, umask 0, SIGCHLD ignored when asked), less the fork, so that the
//   process that started the daemon stays its parent.
// - AX.25 sockets become loopback TCP. Every listening socket is announced as a line
//   "CALL TCPPORT" appended to the file AX25_STAND_IN_LISTENERS. A connecting remote sends its
//   own call first, as a line ended by LF (on the air the connect frame carries it); accept
//   reads that line and reports the call as the peer's address. getsockname gives the bound
//   call and, as the kernel does, the port's call as the first digipeater field.
//
// Built without sanitizers: it is loaded into programs that are not.
#include <dlfcn.h>
#include <fcntl.h>
#include <netax25/ax25.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int max_descriptor = 1024;       // descriptors beyond are left to the real calls
constexpr int call_line_wait_ms = 5000;    // how long accept waits for the remote's call
constexpr std::size_t max_call_length = 9; // CALLSN-15
constexpr std::size_t call_bytes = 6;      // the call's characters in an address, then the SSID byte

struct StandInSocket {
    bool ax25 = false;
    ax25_address local{};
};
std::array<StandInSocket, max_descriptor> sockets;

template <typename Function> Function* real(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

StandInSocket* stand_in(int descriptor)
{
    if (descriptor < 0 || descriptor >= max_descriptor || !sockets[static_cast<std::size_t>(descriptor)].ax25) {
        return nullptr;
    }
    return &sockets[static_cast<std::size_t>(descriptor)];
}

// The AX.25 address form: each character of the call shifted left by one, padded with spaces,
// then the SSID byte.
ax25_address address_of(std::string_view call)
{
    ax25_address address{};
    const auto dash = call.find('-');
    const std::string_view name = call.substr(0, dash);
    const int ssid = dash == std::string_view::npos ? 0 : std::atoi(std::string(call.substr(dash + 1)).c_str());
    for (std::size_t i = 0; i < call_bytes; ++i) {
        const char c = i < name.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) : ' ';
        address.ax25_call[i] = static_cast<char>(c << 1);
    }
    address.ax25_call[call_bytes] = static_cast<char>(((ssid + '0') << 1) & 0x1E);
    return address;
}

std::string call_of(const ax25_address& address)
{
    std::string call;
    for (std::size_t i = 0; i < call_bytes; ++i) {
        const char c = static_cast<char>((static_cast<unsigned char>(address.ax25_call[i]) >> 1) & 0x7F);
        if (c != ' ') {
            call += c;
        }
    }
    const int ssid = (static_cast<unsigned char>(address.ax25_call[call_bytes]) >> 1) & 0x0F;
    return ssid == 0 ? call : call + "-" + std::to_string(ssid);
}

bool same_address(const ax25_address& a, const ax25_address& b)
{
    return call_of(a) == call_of(b);
}

// The one port, from AX25_STAND_IN_PORT="NAME CALL".
struct Port {
    std::string name;
    std::string call;
    std::string device = "ax0";
    std::string description = "loopback stand-in";
};

const Port& port()
{
    static const Port configured = [] {
        Port p;
        const char* setting = std::getenv("AX25_STAND_IN_PORT");
        const std::string_view text = setting != nullptr ? setting : "";
        const auto space = text.find(' ');
        if (space != std::string_view::npos) {
            p.name = text.substr(0, space);
            p.call = text.substr(space + 1);
        }
        return p;
    }();
    return configured;
}

bool is_port(const char* name)
{
    return name != nullptr && !port().name.empty() && port().name == name;
}

char* text(const std::string& value)
{
    return const_cast<char*>(value.c_str());
}

void fill_address(sockaddr* address, socklen_t* length, const full_sockaddr_ax25& value)
{
    if (address != nullptr && length != nullptr) {
        std::memcpy(address, &value, std::min<std::size_t>(*length, sizeof value));
        *length = sizeof value;
    }
}

// Appends "CALL TCPPORT" for a listening stand-in socket, in one write so that lines of
// several daemons never mix.
void announce(int descriptor, const ax25_address& call)
{
    const char* path = std::getenv("AX25_STAND_IN_LISTENERS");
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (path == nullptr
        || real<int(int, sockaddr*, socklen_t*)>("getsockname")(descriptor, reinterpret_cast<sockaddr*>(&bound),
                                                                &length)
               != 0) {
        return;
    }
    const std::string line = call_of(call) + " " + std::to_string(ntohs(bound.sin_port)) + "\n";
    const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(file, line.data(), line.size());
        ::close(file);
    }
}

// The remote's call: the first line on a new connection, ended by LF. Read a byte at a time
// so that nothing after it is taken from the program that gets the connection.
bool read_call(int connection, std::string& call)
{
    for (;;) {
        pollfd ready{connection, POLLIN, 0};
        char c = 0;
        if (::poll(&ready, 1, call_line_wait_ms) != 1 || ::read(connection, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return !call.empty();
        }
        if (c != '\r') {
            call += c;
        }
        if (call.size() > max_call_length) {
            return false;
        }
    }
}

} // namespace

extern "C" {

int ax25_config_load_ports(void)
{
    return port().name.empty() ? 0 : 1;
}

char* ax25_config_get_next(char* name)
{
    return name == nullptr && !port().name.empty() ? text(port().name) : nullptr;
}

char* ax25_config_get_name(char* device)
{
    return device != nullptr && port().device == device ? text(port().name) : nullptr;
}

char* ax25_config_get_addr(char* name)
{
    return is_port(name) ? text(port().call) : nullptr;
}

char* ax25_config_get_dev(char* name)
{
    return is_port(name) ? text(port().device) : nullptr;
}

char* ax25_config_get_desc(char* name)
{
    return is_port(name) ? text(port().description) : nullptr;
}

int ax25_config_get_paclen(char* name)
{
    constexpr int paclen = 256;
    return is_port(name) ? paclen : 0;
}

char* ax25_config_get_port(ax25_address* address)
{
    return address != nullptr && !port().name.empty() && same_address(*address, address_of(port().call))
               ? text(port().name)
               : nullptr;
}

int daemon_start(int ignore_child_ends)
{
    ::setsid(); // fails only where the process already leads a session, which is the same
    if (::chdir("/") != 0) {
        return 0;
    }
    ::umask(0);
    if (ignore_child_ends != 0) {
        std::signal(SIGCHLD, SIG_IGN);
    }
    return 1;
}

int socket(int domain, int type, int protocol)
{
    const bool ax25 = domain == AF_AX25;
    const int descriptor = ax25 ? real<int(int, int, int)>("socket")(AF_INET, SOCK_STREAM, 0)
                                : real<int(int, int, int)>("socket")(domain, type, protocol);
    if (descriptor >= 0 && descriptor < max_descriptor) {
        sockets[static_cast<std::size_t>(descriptor)] = StandInSocket{ax25, {}};
    }
    return descriptor;
}

int bind(int descriptor, const sockaddr* address, socklen_t length)
{
    StandInSocket* socket = stand_in(descriptor);
    if (socket == nullptr) {
        return real<int(int, const sockaddr*, socklen_t)>("bind")(descriptor, address, length);
    }
    socket->local = reinterpret_cast<const sockaddr_ax25*>(address)->sax25_call;
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return real<int(int, const sockaddr*, socklen_t)>("bind")(descriptor, reinterpret_cast<sockaddr*>(&loopback),
                                                              sizeof loopback);
}

int listen(int descriptor, int backlog)
{
    const int result = real<int(int, int)>("listen")(descriptor, backlog);
    if (const StandInSocket* socket = stand_in(descriptor); socket != nullptr && result == 0) {
        announce(descriptor, socket->local);
    }
    return result;
}

int accept(int descriptor, sockaddr* address, socklen_t* length)
{
    const StandInSocket* listener = stand_in(descriptor);
    if (listener == nullptr) {
        return real<int(int, sockaddr*, socklen_t*)>("accept")(descriptor, address, length);
    }
    const int connection = real<int(int, sockaddr*, socklen_t*)>("accept")(descriptor, nullptr, nullptr);
    if (connection < 0 || connection >= max_descriptor) {
        return connection;
    }
    std::string call;
    if (!read_call(connection, call)) {
        ::close(connection);
        errno = ECONNABORTED;
        return -1;
    }
    sockets[static_cast<std::size_t>(connection)] = StandInSocket{true, listener->local};
    full_sockaddr_ax25 peer{};
    peer.fsa_ax25.sax25_family = AF_AX25;
    peer.fsa_ax25.sax25_call = address_of(call);
    fill_address(address, length, peer);
    return connection;
}

int getsockname(int descriptor, sockaddr* address, socklen_t* length)
{
    const StandInSocket* socket = stand_in(descriptor);
    if (socket == nullptr) {
        return real<int(int, sockaddr*, socklen_t*)>("getsockname")(descriptor, address, length);
    }
    full_sockaddr_ax25 local{};
    local.fsa_ax25.sax25_family = AF_AX25;
    local.fsa_ax25.sax25_call = socket->local;
    local.fsa_ax25.sax25_ndigis = 1;
    local.fsa_digipeater[0] = address_of(port().call);
    fill_address(address, length, local);
    return 0;
}

// Window, timers and retries of an AX.25 link mean nothing on loopback TCP: taken and ignored.
int setsockopt(int descriptor, int level, int name, const void* value, socklen_t length)
{
    if (stand_in(descriptor) != nullptr && level == SOL_AX25) {
        return 0;
    }
    return real<int(int, int, int, const void*, socklen_t)>("setsockopt")(descriptor, level, name, value, length);
}

} // extern "C"
