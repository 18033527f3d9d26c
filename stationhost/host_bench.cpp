// The cost of the host: a 255-part request through station-host to a local reader, beside
// torven alone followed by cat of its part files into the same kind of connection (a
// loopback TCP connection, read by this process). Both write their parts into a fresh
// directory and remove it, as station-host does for every session.
#include "tests/support/remote_station.h"
#include "tests/support/run_program.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

using test_support::RemoteStation;
using test_support::ScratchDir;

constexpr std::size_t largest_file = 255 * 8556;

struct Station {
    Station()
    {
        test_support::write_file(offer.path + "/BIG.BIN", test_support::random_bytes(largest_file, 1));
        for (const auto& [name, path] : std::map<std::string, std::string>{
                 {"torven", TORVEN_PROGRAM}, {"lismet", LISMET_PROGRAM}, {"qth", QTH_PROGRAM}}) {
            ::symlink(path.c_str(), (programs.path + "/" + name).c_str());
        }
    }
    std::map<std::string, std::string> environment() const
    {
        return {{"SERVINDIR", offer.path}, {"SERVOUTDIR", out.path}, {"PATH", "/usr/bin:/bin"}};
    }
    ScratchDir offer;
    ScratchDir out;
    ScratchDir programs;
    ScratchDir logs;
};

Station& station()
{
    static Station shared;
    return shared;
}

void received(benchmark::State& state, RemoteStation& remote)
{
    if (!remote.read_to_end() || remote.wait() != 0) {
        state.SkipWithError("the run failed");
    }
    state.counters["bytes"] = static_cast<double>(remote.received.size());
}

void station_host_request(benchmark::State& state)
{
    auto& shared = station();
    for (auto _ : state) {
        RemoteStation remote({STATION_HOST_PROGRAM, "request", "--programs", shared.programs.path, "--log",
                              shared.logs.path + "/log", "torven"},
                             shared.environment());
        remote.send("BIG.BIN\r");
        received(state, remote);
    }
}

void torven_then_cat(benchmark::State& state)
{
    auto& shared = station();
    const std::string script = "d=$(mktemp -d -p \"$SERVOUTDIR\") && SERVOUTDIR=$d \"$0\" BIG.BIN"
                               " && cat \"$d\"/big.p*; rm -rf \"$d\"";
    for (auto _ : state) {
        RemoteStation remote({"/bin/sh", "-c", script, TORVEN_PROGRAM}, shared.environment());
        received(state, remote);
    }
}

BENCHMARK(torven_then_cat)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(station_host_request)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
