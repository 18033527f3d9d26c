// audio-link FIFO PORT [FADE SEED]: one direction of a radio channel between two soundcard modems.
//
// Reads the audio one modem transmits (raw signed 16-bit mono at 48 kHz, from the FIFO its sound
// output writes into) at real-time pace and sends it to the other modem's UDP audio input, in
// 10 ms pieces; silence when nothing is being transmitted, since a receiver's carrier detect needs
// a continuous stream. With FADE, that share of the pieces is lost (sent as silence), chosen by a
// generator started from SEED, so a fading link is the same in every run. Runs until it is ended.

#include "platform/posix/descriptor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

using platform::posix::UniqueFd;

constexpr int sample_rate = 48000;
constexpr int bytes_per_sample = 2;
constexpr auto piece_time = std::chrono::milliseconds(10);
// 960 bytes: the modem's UDP reader decodes nothing from datagrams of 8 KB, which arrive cut short.
constexpr std::size_t piece_bytes = sample_rate / 100 * bytes_per_sample;
// The FIFO holds little, so that the modem's writes block as a sound card's do and it knows when
// its frames have gone out. The modem writes 4 KB at a time, and a write of at most a page is made
// whole or not at all: with a pipe of 4 KB it waits until the pipe is empty, and the audio has
// gaps. Twice that keeps the stream whole.
constexpr int fifo_bytes = 8192;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "audio-link: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// The next piece of transmitted audio, up to `piece.size()` bytes: what the FIFO holds now, the
// rest silence. A byte of a sample cut in two is kept for the next piece in `carry`.
void take_piece(int fifo, std::array<char, piece_bytes>& piece, std::string& carry)
{
    std::size_t filled = carry.size();
    std::memcpy(piece.data(), carry.data(), filled);
    carry.clear();
    while (filled < piece.size()) {
        const ssize_t got = ::read(fifo, piece.data() + filled, piece.size() - filled);
        if (got <= 0) {
            if (got < 0 && errno != EAGAIN && errno != EINTR) {
                fail("reading the transmitted audio");
            }
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled % bytes_per_sample != 0) {
        carry.assign(piece.data() + filled - 1, 1);
        --filled;
    }
    std::memset(piece.data() + filled, 0, piece.size() - filled);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: audio-link FIFO PORT [FADE SEED]\n");
        return 2;
    }
    // Opened without waiting for the writer: the modem opens its output when it starts.
    const UniqueFd fifo(::open(argv[1], O_RDONLY | O_NONBLOCK));
    if (!fifo) {
        fail(std::string("opening ") + argv[1]);
    }
    if (::fcntl(fifo.get(), F_SETPIPE_SZ, fifo_bytes) < 0) {
        fail("making the FIFO small");
    }
    const double fade = argc == 5 ? std::strtod(argv[3], nullptr) : 0.0;
    std::mt19937 generator(argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1U);
    std::uniform_real_distribution<double> chance(0.0, 1.0);

    const UniqueFd out(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!out || ::connect(out.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        fail("opening the receiver's audio input");
    }

    std::array<char, piece_bytes> piece{};
    std::string carry;
    for (auto next = std::chrono::steady_clock::now();; next += piece_time) {
        take_piece(fifo.get(), piece, carry);
        if (chance(generator) < fade) {
            piece.fill(0);
        }
        // Nothing listens while the receiving modem restarts: the refusal is no fault.
        if (::send(out.get(), piece.data(), piece.size(), 0) < 0 && errno != ECONNREFUSED) {
            fail("sending audio");
        }
        std::this_thread::sleep_until(next + piece_time);
    }
}
