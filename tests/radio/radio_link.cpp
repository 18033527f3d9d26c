#include "tests/radio/radio_link.h"

#include "platform/posix/descriptor.h"
#include "platform/posix/exec_words.h"
#include "platform/system_error.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

namespace radio {
namespace {

using platform::posix::UniqueFd;

constexpr int sample_rate = 48000;
constexpr auto answer_limit = 10s; // a modem that does not answer on AGW by then has failed to start
constexpr auto end_after_sigterm = 3s;
constexpr int start_attempts = 3; // a port the kernel gave may be taken again before the modem binds it
constexpr std::size_t log_lines_shown = 30;
// The calls of the modems themselves; the applications register the calls they serve.
constexpr std::array<const char*, 2> modem_calls = {"N0TNC-1", "N0TNC-2"};

// A port that is free now, of `type` (SOCK_STREAM, SOCK_DGRAM), below the kernel's own range for
// outgoing connections (so no connection of a test running beside takes it) and below 49152,
// above which the modem refuses an AGW port and listens on 8000 instead.
int free_port(int type)
{
    constexpr int first = 20000;
    constexpr int count = 12000;
    static std::mt19937 choice(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = first + static_cast<int>(choice() % count);
        const UniqueFd probe(::socket(AF_INET, type, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (probe && ::bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return port;
        }
    }
    throw std::runtime_error("no free port: " + platform::last_errno_error().reason);
}

bool answers(int port)
{
    const UniqueFd probe(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::string modem_config(int udp, int agw, int baud, const char* call)
{
    return "ADEVICE UDP:" + std::to_string(udp) + " radio\n" + "ARATE " + std::to_string(sample_rate)
           + "\nACHANNELS 1\nCHANNEL 0\nMYCALL " + call + "\nMODEM " + std::to_string(baud) + "\nAGWPORT "
           + std::to_string(agw) + "\nKISSPORT 0\n";
}

// The modem's sound output: raw samples into the FIFO, through a device that takes them at once.
std::string alsa_config(const std::string& fifo)
{
    return "pcm.radio {\n    type file\n    slave.pcm { type null }\n    file \"" + fifo + "\"\n    format raw\n}\n";
}

// The end of a log: the modem prints every frame it sends and hears, data included.
std::string last_lines(const std::string& text, std::size_t count)
{
    std::size_t at = text.size();
    for (std::size_t found = 0; found <= count; ++found) {
        if (at == 0 || (at = text.rfind('\n', at - 1)) == std::string::npos) {
            return text;
        }
    }
    return text.substr(at + 1);
}

} // namespace

std::string unavailable()
{
    if (::access(modem_program, X_OK) != 0) {
        return std::string(modem_program) + " is not installed (Debian package direwolf)";
    }
    return "";
}

Process::Process(const std::vector<std::string>& command, const std::string& log,
                 const std::vector<std::string>& environment)
{
    const platform::posix::ExecWords words(command);
    std::vector<std::string> full_environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    full_environment.insert(full_environment.end(), environment.begin(), environment.end());
    const platform::posix::ExecWords environment_words(full_environment);
    const UniqueFd output(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!output) {
        throw std::runtime_error(log + ": " + platform::last_errno_error().reason);
    }
    pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork: " + platform::last_errno_error().reason);
    }
    if (pid == 0) {
        // Ended with the test, also when the test itself is killed or crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(output.get(), STDOUT_FILENO);
        ::dup2(output.get(), STDERR_FILENO);
        ::execve(words.get()[0], words.get(), environment_words.get());
        ::_exit(127);
    }
}

Process::~Process()
{
    stop();
}

Process::Process(Process&& other) noexcept : pid(std::exchange(other.pid, -1)) {}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        stop();
        pid = std::exchange(other.pid, -1);
    }
    return *this;
}

void Process::stop()
{
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + end_after_sigterm;
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid = -1;
}

bool Process::running() const
{
    return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

RadioLink::RadioLink(LinkSettings settings) : settings(settings)
{
    for (std::size_t which = 0; which < modems.size(); ++which) {
        auto& modem = modems[which];
        modem.directory = scratch.path + "/modem" + std::to_string(which + 1);
        std::filesystem::create_directory(modem.directory);
        if (::mkfifo((modem.directory + "/transmitted").c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo: " + platform::last_errno_error().reason);
        }
        test_support::write_file(modem.directory + "/alsa.conf", alsa_config(modem.directory + "/transmitted"));
        modem.udp = free_port(SOCK_DGRAM);
        modem.agw = free_port(SOCK_STREAM);
    }
    for (std::size_t which = 0; which < modems.size(); ++which) {
        start_audio(which);
    }
    for (std::size_t which = 0; which < modems.size(); ++which) {
        start_modem(which);
    }
}

void RadioLink::start_audio(std::size_t which)
{
    // Each direction has a seed of its own, so the two directions fade apart.
    auto& modem = modems[which];
    std::vector<std::string> command = {AUDIO_LINK_PROGRAM, modem.directory + "/transmitted",
                                        std::to_string(modems[1 - which].udp)};
    if (settings.fade > 0) {
        command.push_back(std::to_string(settings.fade));
        command.push_back(std::to_string(settings.seed * 2 + which));
    }
    modem.audio_out = Process(command, modem.directory + "/audio-link.log");
}

void RadioLink::start_modem(std::size_t which)
{
    auto& modem = modems[which];
    for (int attempt = 1;; ++attempt) {
        test_support::write_file(modem.directory + "/modem.conf",
                                 modem_config(modem.udp, modem.agw, settings.baud, modem_calls[which]));
        modem.modem = Process({modem_program, "-c", modem.directory + "/modem.conf", "-t", "0", "-q", "hd"},
                              modem.directory + "/modem.log", {"ALSA_CONFIG_PATH=" + modem.directory + "/alsa.conf"});
        const auto deadline = std::chrono::steady_clock::now() + answer_limit;
        while (modem.modem.running() && !answers(modem.agw) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        if (modem.modem.running() && answers(modem.agw)) {
            // The probe's connection is one of the few applications the modem serves: let it go first.
            std::this_thread::sleep_for(100ms);
            return;
        }
        modem.modem.stop();
        if (attempt == start_attempts) {
            throw std::runtime_error("the modem did not answer on its AGW port:\n" + logs());
        }
        modem.udp = free_port(SOCK_DGRAM);
        modem.agw = free_port(SOCK_STREAM);
        start_audio(1 - which);
    }
}

void RadioLink::restart(Side side)
{
    modems[index(side)].modem.stop();
    start_modem(index(side));
}

std::string RadioLink::logs() const
{
    std::string text;
    for (const auto& modem : modems) {
        for (const char* name : {"/modem.log", "/audio-link.log"}) {
            text += "--- " + modem.directory + name + " (its end)\n"
                    + last_lines(test_support::read_file_if_open(modem.directory + name).value_or(""), log_lines_shown);
        }
    }
    return text;
}

} // namespace radio
