/*
 * Builds frames and lays them out as bytes. make_frame takes calls already checked by Call::parse,
 * and encode writes the fields over a block of NULs, so reserved bytes and call padding need no
 * step of their own.
 */
#include "agw/frame.h"

#include <algorithm>

namespace agw {
namespace {

void put_call(std::string& bytes, std::size_t offset, std::string_view call)
{
    // The field's last byte stays NUL. The longest Call text, nine characters, just fits.
    const std::size_t length = std::min(call.size(), call_field_size - 1);
    std::copy_n(call.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

bool is_known_kind(char letter)
{
    // Keep this in step with Kind: the reader refuses a letter missing here.
    static constexpr std::string_view kinds = "RGgXxyYHmKkMVCvcDdUISTP";
    return kinds.find(letter) != std::string_view::npos;
}

Frame make_frame(Kind kind, const Call& from, const Call& to, std::string data, std::uint8_t port)
{
    Frame frame;
    frame.header.port = port;
    frame.header.kind = kind;
    frame.header.pid = kind == Kind::data ? pid_no_layer3 : 0;
    frame.header.call_from = from.text();
    frame.header.call_to = to.text();
    // The size must be read before data is moved from.
    frame.header.data_length = static_cast<std::uint32_t>(data.size());
    frame.data = std::move(data);
    return frame;
}

std::string encode(const Frame& frame)
{
    std::string bytes(header_size, '\0');
    bytes[0] = static_cast<char>(frame.header.port);
    bytes[offset::kind] = static_cast<char>(frame.header.kind);
    bytes[offset::pid] = static_cast<char>(frame.header.pid);
    put_call(bytes, offset::call_from, frame.header.call_from);
    put_call(bytes, offset::call_to, frame.header.call_to);
    const auto length = static_cast<std::uint32_t>(frame.data.size());
    for (std::size_t i = 0; i < 4; ++i) {
        // Lowest byte first: 300 is 0x012C and becomes 2C 01 00 00.
        bytes[offset::data_length + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    bytes += frame.data;
    return bytes;
}

} // namespace agw
