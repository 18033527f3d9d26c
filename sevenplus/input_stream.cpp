/*
 * Serves requests of any length from the fixed buffer, refilling it only when it is used up and
 * bytes are still wanted. A request that ends exactly with the input therefore returns in full
 * with at_end clear, and the next one sets it.
 */
#include "sevenplus/input_stream.h"

#include <algorithm>

namespace sevenplus {

std::size_t read_bytes(InputStream& input, std::span<unsigned char> bytes)
{
    std::size_t count = 0;
    while (count < bytes.size()) {
        if (input.position == input.filled) {
            input.position = 0;
            input.filled = 0;
            // After the end is noted the file is not read again; later calls return 0.
            if (!input.at_end) {
                // A read that fails ends the input as its end does.
                const auto got = input.file.read(input.buffer);
                input.filled = got ? *got : 0;
            }
            if (input.filled == 0) {
                input.at_end = true;
                break;
            }
        }
        // With 16 bytes left and 31 wanted, the first step copies 16 and the next, after a refill,
        // 15.
        const std::size_t step = std::min(bytes.size() - count, input.filled - input.position);
        std::copy_n(input.buffer.begin() + static_cast<std::ptrdiff_t>(input.position), step,
                    bytes.begin() + static_cast<std::ptrdiff_t>(count));
        input.position += step;
        count += step;
    }
    return count;
}

} // namespace sevenplus
