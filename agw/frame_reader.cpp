/*
 * Cuts a byte stream into frames with a state machine that is kept between calls to read. A header
 * is gathered and judged, then leads to a frame whose data is collected in current, to a fault
 * whose data is counted off in skipping, or, when the length is too great, to lost. The skipping
 * and collecting branches stand before the header branch, because data bytes must not be taken for
 * a header. describe works on a fault alone, so it has to be given the limit the reader used.
 */
#include "agw/frame_reader.h"

#include <algorithm>
#include <cstdio>

namespace agw {
namespace {

std::uint32_t get_length(std::string_view bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The step through unsigned char matters where char is signed: a byte of 0xFF would
        // otherwise widen to 0xFFFFFFFF and set the higher bytes too.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset::data_length + i])) << (8 * i);
    }
    return value;
}

// The text of a call field before its NUL; nothing when it has none.
std::optional<std::string> get_call(std::string_view bytes, std::size_t at)
{
    const std::string_view field = bytes.substr(at, call_field_size);
    const std::size_t nul = field.find('\0');
    if (nul == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(field.substr(0, nul));
}

std::string kind_in_words(char kind)
{
    char text[32];
    // A byte from 0x80 up fails one of the two tests whether char is signed or not, so it is shown
    // in hexadecimal.
    if (kind > ' ' && kind < 0x7F) {
        std::snprintf(text, sizeof text, "kind '%c'", kind);
    } else {
        std::snprintf(text, sizeof text, "kind 0x%02x", static_cast<unsigned>(static_cast<unsigned char>(kind)));
    }
    return text;
}

} // namespace

std::string describe(const ReadFault& fault, std::uint32_t max_length)
{
    const std::string kind = kind_in_words(fault.kind);
    char text[128];
    switch (fault.what) {
    case ReadFault::What::too_long:
        std::snprintf(text, sizeof text, "a frame of %s with %lu bytes of data, more than %lu", kind.c_str(),
                      static_cast<unsigned long>(fault.data_length), static_cast<unsigned long>(max_length));
        break;
    case ReadFault::What::call_without_nul:
        std::snprintf(text, sizeof text, "a frame of %s with a call field without its NUL", kind.c_str());
        break;
    case ReadFault::What::unknown_kind:
        std::snprintf(text, sizeof text, "a frame of the unknown %s", kind.c_str());
        break;
    }
    return text;
}

std::optional<platform::Result<Frame, ReadFault>> FrameReader::read(std::string_view& bytes)
{
    while (!lost && !bytes.empty()) {
        if (skipping > 0) {
            const std::size_t skipped = std::min<std::size_t>(skipping, bytes.size());
            bytes.remove_prefix(skipped);
            skipping -= static_cast<std::uint32_t>(skipped);
            continue;
        }
        if (current) {
            // Not zero here, since a frame without data does not become current.
            const std::size_t wanted = current->header.data_length - current->data.size();
            const std::size_t taken = std::min(wanted, bytes.size());
            current->data.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (current->data.size() == current->header.data_length) {
                Frame frame = std::move(*current);
                // Emptied before returning, so that the next byte starts a new header.
                current.reset();
                return frame;
            }
            continue;
        }
        const std::size_t taken = std::min(header_size - header.size(), bytes.size());
        header.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (header.size() < header_size) {
            continue;
        }
        const std::string whole = std::move(header);
        // A moved-from string has no guaranteed content, and the next header's progress is
        // measured by this size.
        header.clear();
        const char kind = whole[offset::kind];
        const std::uint32_t length = get_length(whole);
        // Checked before the kind and the calls, so that no excessive length reaches skipping or
        // the reserve below.
        if (length > max_length) {
            lost = true;
            return ReadFault{ReadFault::What::too_long, kind, length};
        }
        auto from = get_call(whole, offset::call_from);
        auto to = get_call(whole, offset::call_to);
        // The kind goes first: a header with both an unknown kind and a call without NUL is
        // reported as unknown_kind.
        const auto fault = !is_known_kind(kind) ? std::optional(ReadFault::What::unknown_kind)
                           : !from || !to       ? std::optional(ReadFault::What::call_without_nul)
                                                : std::nullopt;
        if (fault) {
            // The fault is returned at once and its data dropped by later calls. With a length of
            // 0 the next byte already belongs to a new header.
            skipping = length;
            return ReadFault{*fault, kind, length};
        }
        Frame frame;
        frame.header.port = static_cast<std::uint8_t>(whole[0]);
        frame.header.kind = static_cast<Kind>(kind);
        frame.header.pid = static_cast<std::uint8_t>(whole[offset::pid]);
        frame.header.call_from = std::move(*from);
        frame.header.call_to = std::move(*to);
        frame.header.data_length = length;
        // Returned now, because the loop runs only while bytes are left: kept as current, the
        // frame would wait for the byte after it.
        if (length == 0) {
            return frame;
        }
        current = std::move(frame);
        current->data.reserve(length);
    }
    return std::nullopt;
}

} // namespace agw
