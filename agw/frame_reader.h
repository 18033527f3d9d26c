#pragma once
// Frames out of the bytes a TNC sends, as they arrive, in bounded memory: at most one header
// and one frame's data are held, and a frame whose header is wrong is reported and skipped.

#include "agw/frame.h"
#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace agw {

/// The most data a frame may carry: a TNC passes on AX.25 frames of up to about 2 KB of
/// information (with its addresses and a monitor line around it); twice that leaves room.
/// A longer one is no frame, and the stream cannot be read on after it.
constexpr std::uint32_t max_data_length = 4096;

struct ReadFault {
    enum class What {
        too_long,         ///< a data length beyond the maximum: nothing after it can be read
        call_without_nul, ///< a call field of ten bytes without a NUL: the frame is skipped
        unknown_kind,     ///< a letter that names no kind of frame: the frame is skipped
    };
    What what;
    char kind = 0;                 ///< the kind's byte as it came
    std::uint32_t data_length = 0; ///< as the header gave it

    /// Whether the frames after this one can still be read.
    bool recoverable() const { return what != What::too_long; }
};

/// The fault in words, for one log line: "a frame of kind 'D' with 70000 bytes of data, more
/// than 4096", "a frame of kind 'D' with a call field without its NUL", "a frame of the unknown
/// kind 0x3f".
std::string describe(const ReadFault& fault, std::uint32_t max_length = max_data_length);

class FrameReader {
public:
    explicit FrameReader(std::uint32_t max_length = max_data_length) : max_length(max_length) {}

    /// Takes bytes from the front of `bytes`, up to the end of the next frame or fault, and
    /// gives that frame or fault; nothing once every byte was taken and a frame is not whole
    /// yet. After a fault that is not recoverable it takes nothing more and gives nothing.
    /// Call it again until it gives nothing: `while (auto got = reader.read(bytes)) ...`.
    std::optional<platform::Result<Frame, ReadFault>> read(std::string_view& bytes);

    /// After a fault that is not recoverable: the stream is lost.
    bool broken() const { return lost; }
    /// Whether part of a frame has been taken and the rest is awaited.
    bool in_frame() const { return !header.empty() || current || skipping > 0; }

private:
    std::uint32_t max_length;
    std::string header;           ///< the header's bytes so far
    std::optional<Frame> current; ///< a frame whose data is being taken
    std::uint32_t skipping = 0;   ///< data bytes of a skipped frame still to come
    bool lost = false;
};

} // namespace agw
