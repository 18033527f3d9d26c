#pragma once
// The inputs of a run read as one stream, one after the other, as if they had been put together:
// a line cut at the end of one input goes on at the start of the next.

#include "platform/byte_source.h"
#include "platform/text_out.h"

#include <memory>
#include <string>
#include <vector>

namespace partjoin {

struct InputStream final : platform::ByteSource {
    /// `names` are the inputs in order, "-" for standard input. An input that cannot be opened or
    /// read is told to `errors` ("partjoin: cannot read NAME: REASON") and passed over.
    InputStream(std::vector<std::string> names, platform::ByteSources& inputs, platform::ByteSink& errors)
        : names(std::move(names)), inputs(inputs), errors(errors)
    {}

    /// The next bytes of the inputs; 0 once the last has ended. Never fails: a failing input ends.
    platform::Result<std::size_t> read(std::span<unsigned char> buffer) override;

    std::vector<std::string> names;
    platform::ByteSources& inputs;
    platform::ByteSink& errors;
    std::size_t next_input = 0;
    std::unique_ptr<platform::ByteSource> current; ///< the input being read, none between two
    bool trouble = false;                          ///< some input could not be opened or read
};

} // namespace partjoin
