// radio-figures [BAUD...]: station-host agw's transfers over the radio link, for docs/performance.md.
//
// For each bit rate (default 1200 and 9600) and for a file of one part and one of three, on a fresh
// link: a remote station asks for the file with //RUN TORVEN, its parts are timed from the request
// to the last byte and joined by partjoin, and then the same bytes are pushed raw between the two
// modems on the same link, timed the same way. One line for each: the time, the raw push's time,
// their ratio, and the share of the modem's bit rate that reached the remote as bytes of the file.
// Then, for the 3-part file, partfetch fetching it on the same link: its wall time beside the
// test's own session (from asking for the connection to the last byte) and //Quit's round trip,
// its peak memory and its processor time.
#include "tests/radio/station_over_radio.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace radio;

std::string partfetch_lines; // the second table, printed after the first

struct Case {
    int parts;
    std::size_t file_bytes;
};

bool measure(int baud, const Case& wanted)
{
    RadioLink link({.baud = baud});
    OverRadio station(link);
    const std::string name = "FIG.BIN";
    station.offer(name, test_support::random_bytes(wanted.file_bytes, 21));
    station.start_host();
    AgwPeer remote(link.agw_port(Side::remote));
    remote.register_call(remote_call);
    const std::string done = wanted.parts == 1 ? "stop_7+. (FIG.7PL)"
                                               : "stop_7+. (FIG.P0" + std::to_string(wanted.parts) + "/0"
                                                     + std::to_string(wanted.parts) + ")";
    const auto served = station.serve(remote, remote_call, "//RUN TORVEN " + name, done, std::chrono::minutes(20));
    if (!served.whole || station.joined(served.received) != station.offered(name)) {
        std::fprintf(stderr, "radio-figures: %d baud, %d part(s): the file did not arrive whole\n%s%s\n", baud,
                     wanted.parts, link.logs().c_str(), station.log().c_str());
        return false;
    }
    const double raw = raw_push(link, remote, served.answer);
    std::printf("| %d | %d (%zu bytes) | %zu | %.1f s | %.1f s | %.3f | %.0f %% |\n", baud, wanted.parts,
                wanted.file_bytes, served.answer.size(), served.seconds, raw, served.seconds / raw,
                100.0 * static_cast<double>(wanted.file_bytes) * 8 / served.seconds / baud);
    std::fflush(stdout);
    if (wanted.parts == 3) {
        // partfetch fetching the same file on the same link, beside the test's own remote session:
        // from asking for the connection to the last byte, plus //Quit's round trip.
        const test_support::ScratchDir scratch;
        const std::string into = scratch.path + "/received";
        test_support::make_directory(into);
        const auto fetched = fetch(link, into, {name}, std::chrono::minutes(20));
        if (fetched.exit_code != 0 || test_support::read_file_if_open(into + "/fig.bin") != station.offered(name)) {
            std::fprintf(stderr, "radio-figures: partfetch at %d baud: exit code %d\n%s\n", baud, fetched.exit_code,
                         fetched.output.c_str());
            return false;
        }
        char line[256];
        std::snprintf(line, sizeof line, "| %d | %.1f s | %.1f s | %.1f s | %.3f | %.1f MB | %.2f %% |\n", baud,
                      fetched.seconds, served.from_connect, served.quit_seconds,
                      (fetched.seconds - served.quit_seconds) / served.from_connect,
                      static_cast<double>(fetched.peak_kib) / 1024, 100 * fetched.cpu_seconds / fetched.seconds);
        partfetch_lines += line;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto reason = unavailable(); !reason.empty()) {
        std::fprintf(stderr, "radio-figures: %s\n", reason.c_str());
        return 1;
    }
    std::vector<int> bauds;
    for (int i = 1; i < argc; ++i) {
        bauds.push_back(std::atoi(argv[i]));
    }
    if (bauds.empty()) {
        bauds = {1200, 9600};
    }
    std::printf("| baud | parts (file) | bytes sent | station-host | raw push | ratio | file bytes / bit rate |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    bool all = true;
    for (const int baud : bauds) {
        for (const Case& wanted : {Case{1, part_bytes - 100}, Case{3, 3 * part_bytes - 100}}) {
            // A failure ends only this case, so that the link it made is stopped and cleared away.
            try {
                all = measure(baud, wanted) && all;
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "radio-figures: %d baud, %d part(s): %s\n", baud, wanted.parts, failure.what());
                all = false;
            }
        }
    }
    std::printf("\n| baud | partfetch | the session alone | //Quit's round trip | (partfetch - round trip) / alone "
                "| peak memory | processor time / wall time |\n|---|---|---|---|---|---|---|\n%s",
                partfetch_lines.c_str());
    return all ? 0 : 1;
}
