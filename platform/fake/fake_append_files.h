#pragma once
// Files added to, for tests: kept as inputs of FakeByteSources, so that a later read sees
// what was added; faults to inject.

#include "platform/capture_file.h"
#include "platform/fake/fake_byte_sources.h"

#include <map>
#include <string>

namespace platform {

struct FakeAppendFiles final : AppendFiles {
    explicit FakeAppendFiles(FakeByteSources& files) : files(files) {}
    Result<std::unique_ptr<AppendFile>> open(std::string_view path) override;
    Status remove(std::string_view path) override;

    FakeByteSources& files;
    /// Paths that cannot be opened, each with the reason given.
    std::map<std::string, std::string> refuse_open;
    /// Paths whose writes fail once this many bytes are in the file, each with the reason.
    std::map<std::string, std::pair<std::size_t, std::string>> full_at;
};

} // namespace platform
