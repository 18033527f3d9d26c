// The cost of the host: a 255-part request through station-host to local readers, beside
// torven alone followed by cat of its part files into the same kind of connection (a loopback
// TCP connection, read by this process), with 1 and with 64 sessions at once. Both run in
// each iteration, one after the other, so that both meet the same machine; both write their
// parts into a fresh directory and remove it, as station-host does for every session.
//
// Counters: host_ms and cat_ms, the wall time of a batch; host_cpu_ms and cat_cpu_ms, the
// processor time of all it ran (the programs included); the ratios of the two; and peak_kib,
// the largest resident size one station-host reached (sampled as it runs).
#include "tests/support/remote_station.h"
#include "tests/support/run_program.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using test_support::RemoteStation;
using test_support::ScratchDir;

constexpr std::size_t largest_file = 255 * 8556;
// How often the hosts' resident sizes are looked at while they run.
constexpr auto sample_every = std::chrono::milliseconds(5);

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
    std::vector<std::string> host_command() const
    {
        return {STATION_HOST_PROGRAM, "request", "--programs", programs.path, "--log", logs.path + "/log", "torven"};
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

double children_cpu_ms()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The high-water mark of the process's resident size, in KiB; 0 once it is gone.
long peak_kib_of(pid_t pid)
{
    const auto status = test_support::read_file_if_open("/proc/" + std::to_string(pid) + "/status");
    const auto at = status ? status->find("VmHWM:") : std::string::npos;
    return at == std::string::npos ? 0 : std::stol(status->substr(at + 6));
}

struct Batch {
    double wall_ms = 0;
    double cpu_ms = 0;
    long peak_kib = 0;
    bool ok = true;
};

// `count` runs at once, each on its own connection, all read to the end together.
Batch run_batch(std::size_t count, const std::vector<std::string>& command, const std::string& request)
{
    Batch batch;
    const double cpu_before = children_cpu_ms();
    const auto start = Clock::now();
    std::vector<std::unique_ptr<RemoteStation>> remotes;
    for (std::size_t i = 0; i < count; ++i) {
        remotes.push_back(std::make_unique<RemoteStation>(command, station().environment()));
        remotes.back()->discard = true;
        remotes.back()->send(request);
    }
    auto next_sample = Clock::now();
    for (;;) {
        std::vector<pollfd> ready;
        std::vector<RemoteStation*> reading;
        for (const auto& remote : remotes) {
            if (!remote->at_end) {
                ready.push_back({remote->from_program, POLLIN, 0});
                reading.push_back(remote.get());
            }
        }
        if (ready.empty()) {
            break;
        }
        if (Clock::now() >= next_sample) {
            for (const auto* remote : reading) {
                batch.peak_kib = std::max(batch.peak_kib, peak_kib_of(remote->child));
            }
            next_sample = Clock::now() + sample_every;
        }
        if (::poll(ready.data(), ready.size(), 30000) <= 0) {
            batch.ok = false;
            break;
        }
        for (std::size_t i = 0; i < ready.size(); ++i) {
            if (ready[i].revents != 0) {
                reading[i]->read_some(0);
            }
        }
    }
    for (const auto& remote : remotes) {
        batch.ok = batch.ok && remote->wait() == 0 && remote->received_bytes > largest_file;
    }
    batch.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    batch.cpu_ms = children_cpu_ms() - cpu_before;
    return batch;
}

void session_cost(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string script = "d=$(mktemp -d -p \"$SERVOUTDIR\") && SERVOUTDIR=$d \"$0\" BIG.BIN"
                               " && cat \"$d\"/big.p*; rm -rf \"$d\"";
    const std::vector<std::string> torven_then_cat{"/bin/sh", "-c", script, TORVEN_PROGRAM};
    Batch host_total;
    Batch cat_total;
    for (auto _ : state) {
        const Batch host = run_batch(count, station().host_command(), "BIG.BIN\r");
        const Batch cat = run_batch(count, torven_then_cat, "");
        if (!host.ok || !cat.ok) {
            state.SkipWithError("a run failed");
            break;
        }
        host_total.wall_ms += host.wall_ms;
        host_total.cpu_ms += host.cpu_ms;
        host_total.peak_kib = std::max(host_total.peak_kib, host.peak_kib);
        cat_total.wall_ms += cat.wall_ms;
        cat_total.cpu_ms += cat.cpu_ms;
    }
    const auto per_iteration = [&state](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["host_ms"] = per_iteration(host_total.wall_ms);
    state.counters["cat_ms"] = per_iteration(cat_total.wall_ms);
    state.counters["wall_ratio"] = host_total.wall_ms / cat_total.wall_ms;
    state.counters["host_cpu_ms"] = per_iteration(host_total.cpu_ms);
    state.counters["cat_cpu_ms"] = per_iteration(cat_total.cpu_ms);
    state.counters["cpu_ratio"] = host_total.cpu_ms / cat_total.cpu_ms;
    state.counters["peak_kib"] = static_cast<double>(host_total.peak_kib);
}

BENCHMARK(session_cost)
    ->Arg(1)
    ->Arg(64)
    ->ArgName("sessions")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);

} // namespace
