/*
 * Serves reads from strings held in FakeByteSources. Opening a path records it, looks it up and
 * returns a source with its own position, so one input can be opened repeatedly and starts afresh
 * each time.
 */
#include "platform/fake/fake_byte_sources.h"

#include <algorithm>

namespace platform {
namespace {

struct FakeSource final : ByteSource {
    FakeSource(const FakeByteSources::Input& input, std::size_t chunk) : input(input), chunk(chunk) {}

    Result<std::size_t> read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = std::min({buffer.size(), chunk, input.bytes.size() - position});
        // Bytes before the failure are delivered first; the reason appears once nothing is left to
        // give.
        if (count == 0 && !input.read_failure.empty()) {
            return Error{ErrorKind::system, input.read_failure};
        }
        std::copy_n(input.bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
        position += count;
        return count;
    }

    // Refers to the input inside FakeByteSources, which must therefore outlive the source.
    const FakeByteSources::Input& input;
    std::size_t chunk;
    std::size_t position = 0;
};

} // namespace

Result<std::unique_ptr<ByteSource>> FakeByteSources::open(std::string_view path)
{
    opened.emplace_back(path);
    const auto found = files.find(std::string(path));
    if (found == files.end()) {
        return Error{ErrorKind::system, "No such file or directory"};
    }
    return std::unique_ptr<ByteSource>(std::make_unique<FakeSource>(found->second, chunk));
}

std::unique_ptr<ByteSource> FakeByteSources::standard_input()
{
    opened.emplace_back("-");
    return std::make_unique<FakeSource>(standard_input_bytes, chunk);
}

} // namespace platform
