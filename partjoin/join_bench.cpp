// The joiner's cost: one data line checked and decoded, and the 255 parts of the largest file the
// station serves joined in memory, beside the system's base64 -d decoding the same bytes. The
// programs themselves, side by side in one run, are compared by tests/performance/compare_partjoin.sh.
#include "partjoin/partjoin.h"

#include "platform/fake/fake_byte_sources.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_whole_files.h"
#include "sevenplus/part_files.h"
#include "sevenplus_format/coded_line.h"
#include "sevenplus_format/part_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

namespace format = sevenplus::format;

std::string pattern_bytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

const std::string& largest_file()
{
    static const std::string bytes = pattern_bytes(format::largest_file_length);
    return bytes;
}

// torven's 255 part files of the largest file, one after the other, as a capture holds them.
const std::string& largest_capture()
{
    static const std::string capture = [] {
        platform::FakeFileService files;
        files.offered["/offer/BIG.BIN"] = {largest_file()};
        platform::StringSink out;
        sevenplus::encode_file({"BIG.BIN", "/offer/BIG.BIN", "/out", "/offer/BIG.BIN", "/offer"}, 8556, files, out,
                               out);
        std::string text;
        for (const auto& [path, part] : files.placed) {
            text += part;
        }
        return text;
    }();
    return capture;
}

void decode_data_line(benchmark::State& state)
{
    format::LineBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(i * 37);
    }
    format::CodedLine line{};
    format::encode_data_line(bytes, 7, line);
    for (auto _ : state) {
        benchmark::DoNotOptimize(format::decode_data_line(format::line_text(line)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * format::bytes_per_line));
}
BENCHMARK(decode_data_line);

void join_largest_file_in_memory(benchmark::State& state)
{
    platform::FakeByteSources inputs;
    inputs.files["capture"] = {largest_capture()};
    inputs.chunk = 65536;
    for (auto _ : state) {
        platform::FakeWholeFiles outputs;
        platform::StringSink out;
        const std::vector<std::string_view> args{"--force", "capture"};
        if (partjoin::run(args, {inputs, outputs}, out, out) != 0) {
            state.SkipWithError("the join failed");
        }
        benchmark::DoNotOptimize(outputs.files);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest_file().size()));
}
BENCHMARK(join_largest_file_in_memory)->Unit(benchmark::kMillisecond);

// The yardstick: the system's base64 -d turning the same bytes, as base64 text, back into them.
void base64_decode_of_the_same_bytes(benchmark::State& state)
{
    char path[] = "/tmp/join-bench-base64XXXXXX";
    const int descriptor = ::mkstemp(path);
    if (descriptor < 0) {
        state.SkipWithError("no scratch file");
        return;
    }
    std::FILE* plain = std::fopen((std::string(path) + ".in").c_str(), "wb");
    std::fwrite(largest_file().data(), 1, largest_file().size(), plain);
    std::fclose(plain);
    ::close(descriptor);
    const std::string encode = "base64 '" + std::string(path) + ".in' > '" + path + "'";
    if (std::system(encode.c_str()) != 0) {
        state.SkipWithError("base64 failed");
    }
    const std::string command = "base64 -d '" + std::string(path) + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("base64 -d failed");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest_file().size()));
    ::unlink(path);
    ::unlink((std::string(path) + ".in").c_str());
}
BENCHMARK(base64_decode_of_the_same_bytes)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
