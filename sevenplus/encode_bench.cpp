// The encoder's cost: one data line beside the system's base64 on the same bytes, and the
// largest file TORVEN takes (255 parts) in memory and on disk.
#include "sevenplus/line_encoder.h"
#include "sevenplus/part_files.h"

#include "platform/fake/fake_files.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// 255 parts of 8556 bytes, 2181780 bytes in all; the same 8556 is passed to encode_file below, so
// the two change together.
constexpr std::size_t largest_file = 255 * 8556;

// The term i * 7 alone would repeat every 256 bytes; i / 251 shifts it by one every 251 bytes, so
// byte 0 is 0 but byte 256 is 1.
std::string pattern_bytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// An input that never ends: the same pattern over and over.
struct EndlessInput final : platform::InputFile {
    // InputStream asks for 16384 bytes, the pattern's own length, so each refill is a full buffer
    // and the count is never 0, which would end the input.
    platform::Result<std::size_t> read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = std::min(buffer.size(), pattern.size());
        std::copy_n(pattern.begin(), count, buffer.begin());
        return count;
    }
    std::uint64_t length() const override { return 0; }
    platform::Result<std::uint32_t> dos_date_time() const override { return std::uint32_t{0}; }
    // Built once with the object, so that a read costs a copy and no arithmetic.
    const std::string pattern = pattern_bytes(sevenplus::stream_buffer_size);
};

// A buffer of 16384 bytes holds 264 whole lines of 62 bytes with 16 left over, so nearly every
// line is encoded in place and about one in 265 is gathered across a refill.
void encode_data_line(benchmark::State& state)
{
    EndlessInput file;
    sevenplus::InputStream input(file);
    sevenplus::format::CodedLine line{};
    // Sixteen bits wide, so it wraps from 65535 to 0 however many iterations are run.
    std::uint16_t index = 0;
    for (auto _ : state) {
        sevenplus::encode_data_line(input, index++, line);
        benchmark::DoNotOptimize(line);
    }
    // Counts the input bytes, not the longer text made from them, so that the rate compares with
    // the base64 one.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sevenplus::format::bytes_per_line));
}
BENCHMARK(encode_data_line);

// The yardstick of the line encoder: the system's base64 turning the same bytes into text,
// per byte. A long input, so that starting the program costs little of the time.
void base64_of_the_same_bytes(benchmark::State& state)
{
    // 4096 copies of the 16384-byte pattern make an input of 64 MiB.
    constexpr std::size_t repeats = 4096;
    // A writable array, because mkstemp puts the name it chose in place of the Xs.
    char path[] = "/tmp/encode-bench-base64XXXXXX";
    const int descriptor = ::mkstemp(path);
    if (descriptor < 0) {
        state.SkipWithError("no scratch file");
        return;
    }
    const std::string pattern = pattern_bytes(sevenplus::stream_buffer_size);
    for (std::size_t i = 0; i < repeats; ++i) {
        if (::write(descriptor, pattern.data(), pattern.size()) != static_cast<ssize_t>(pattern.size())) {
            // Once skipped, the timed loop below runs no iteration, while the scratch file is
            // still closed and unlinked.
            state.SkipWithError("cannot write the scratch file");
        }
    }
    ::close(descriptor);
    const std::string command = std::string("base64 '") + path + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("base64 failed");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * repeats * pattern.size()));
    ::unlink(path);
}
// The work is done in a child process, which this process's own CPU time leaves out, so elapsed
// time is measured.
BENCHMARK(base64_of_the_same_bytes)->UseRealTime()->Unit(benchmark::kMillisecond);

void encode_file_in_memory(benchmark::State& state)
{
    platform::FakeFileService files;
    files.offered["/offer/BIG.BIN"] = {pattern_bytes(largest_file)};
    const sevenplus::RunSettings run{"BIG.BIN", "/offer/BIG.BIN", "/out", "/offer/BIG.BIN"};
    for (auto _ : state) {
        // A new sink for each iteration, passed for both output arguments, so that no text carries
        // over from one run to the next.
        platform::StringSink out;
        if (sevenplus::encode_file(run, 8556, files, out, out) != 0) {
            state.SkipWithError("encode_file failed");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest_file));
}
BENCHMARK(encode_file_in_memory)->Unit(benchmark::kMillisecond);

// Makes the same encode_file call as the benchmark in memory, but through the host's files. The
// input is written once, before the timing starts; only the output directory is made anew for each
// iteration.
void encode_file_to_disk(benchmark::State& state)
{
    char root[] = "/tmp/encode-benchXXXXXX";
    if (::mkdtemp(root) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string offer_path = std::string(root) + "/BIG.BIN";
    std::FILE* big = std::fopen(offer_path.c_str(), "wb");
    const std::string bytes = pattern_bytes(largest_file);
    std::fwrite(bytes.data(), 1, bytes.size(), big);
    std::fclose(big);

    platform::HostFileService files;
    const std::string out_dir = std::string(root) + "/out";
    const sevenplus::RunSettings run{"BIG.BIN", offer_path, out_dir, offer_path};
    for (auto _ : state) {
        // Fresh files each time: replacing a file makes some file systems write it out at once.
        state.PauseTiming();
        // The first iteration finds no directory yet, which rm -rf accepts, so one command serves
        // every round; the pause keeps the shell's time out of the result.
        [[maybe_unused]] const int fresh = std::system(("rm -rf '" + out_dir + "' && mkdir '" + out_dir + "'").c_str());
        state.ResumeTiming();
        platform::StringSink out;
        if (sevenplus::encode_file(run, 8556, files, out, out) != 0) {
            state.SkipWithError("encode_file failed");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest_file));
    // The input and the output directory both lie under the root, so this one removal takes
    // everything.
    [[maybe_unused]] const int removed = std::system(("rm -rf '" + std::string(root) + "'").c_str());
}
BENCHMARK(encode_file_to_disk)->Unit(benchmark::kMillisecond);

} // namespace
