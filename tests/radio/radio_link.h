#pragma once
// A radio link for the tests: two soundcard modems (Debian's direwolf), each with its AGW
// interface on the loopback, joined by audio. Each modem receives from a UDP port and transmits
// into an ALSA PCM of type file (slave null) pointed at a FIFO; an audio-link program per
// direction plays one modem's transmitted audio into the other's input at real-time pace. No
// sound card is needed. Every file lies in a scratch directory of the link's own, every port is
// one that was free, chosen at random outside the range of the kernel's own outgoing ports.

#include "tests/support/run_program.h"

#include <sys/types.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace radio {

using namespace std::chrono_literals;

/// Where the program of the Debian package direwolf is installed.
inline constexpr const char* modem_program = "/usr/bin/direwolf";

/// Why the link cannot be made here; empty when it can. The tests skip for it with
/// callers::skip_for, which fails them instead where CI runs (CI installs the modem).
std::string unavailable();

/// The two ends: the modem the station's host uses, and the remote station's.
enum class Side { host = 0, remote = 1 };

struct LinkSettings {
    int baud = 9600;   ///< 1200 (AFSK) or 9600 (G3RUH)
    double fade = 0;   ///< the share of the 10 ms pieces of audio lost, each way
    unsigned seed = 1; ///< which pieces: the same seed loses the same ones
};

/// A process of a test over the link, started with its output in a log file, PATH and LC_ALL and
/// the `environment` words (NAME=value), and ended when this goes.
struct Process {
    Process() = default;
    Process(const std::vector<std::string>& command, const std::string& log,
            const std::vector<std::string>& environment = {});
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;

    /// Ends it (SIGTERM, SIGKILL when it does not go) and waits for it.
    void stop();
    /// Whether it is still running.
    bool running() const;

    pid_t pid = -1;
};

class RadioLink {
public:
    /// Starts both modems and both directions of audio, and waits until each modem answers on
    /// its AGW port; throws with the modems' logs when they do not.
    explicit RadioLink(LinkSettings settings = {});
    RadioLink(const RadioLink&) = delete;
    RadioLink& operator=(const RadioLink&) = delete;

    /// The AGW port of one side's modem on 127.0.0.1.
    int agw_port(Side side) const { return modems[index(side)].agw; }
    /// Ends one side's modem and starts it again on the same ports, as an operator restarts a
    /// TNC: its connections are gone. Returns once it answers on AGW again.
    void restart(Side side);
    /// What the modems printed, for a failure's message.
    std::string logs() const;
    /// The bits a second the modems send.
    int baud() const { return settings.baud; }

private:
    struct Modem {
        int udp = 0; ///< its audio input
        int agw = 0;
        std::string directory;
        Process modem;
        Process audio_out; ///< the audio it transmits, played into the other modem
    };
    static std::size_t index(Side side) { return static_cast<std::size_t>(side); }
    /// The audio that modem `which` transmits, played into the other's input.
    void start_audio(std::size_t which);
    /// Starts modem `which` and waits until it answers on AGW; on new ports when it fails.
    void start_modem(std::size_t which);

    LinkSettings settings;
    test_support::ScratchDir scratch;
    std::array<Modem, 2> modems;
};

} // namespace radio
