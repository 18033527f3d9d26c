// Fuzz target for what a TNC sends over its AGW interface, read by `agw::FrameReader`.
//
// Input encoding: byte 0 gives the size of the pieces the rest arrives in (1 to 64, by its
// value modulo 64 plus 1); the rest is the TNC's bytes.
//
// Invariants: it ends; every frame holds the data its header announced, no more than the
// maximum, of a known kind, with call fields short enough for their NUL and without one; the
// reader takes every byte unless the stream was lost, and once lost takes nothing; read in
// pieces it gives the same frames and faults as read whole; a frame encoded again reads back
// as itself.
#include "agw/frame_reader.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A frame or a fault as one comparable text.
std::string summary(const platform::Result<agw::Frame, agw::ReadFault>& got)
{
    if (!got) {
        return "fault " + agw::describe(got.error());
    }
    const agw::Header& header = got->header;
    return std::string("frame ") + static_cast<char>(header.kind) + ' ' + std::to_string(header.port) + ' '
           + std::to_string(header.pid) + ' ' + header.call_from + '>' + header.call_to + ' ' + got->data;
}

std::vector<std::string> read_in_pieces(std::string_view bytes, std::size_t piece)
{
    agw::FrameReader reader;
    std::vector<std::string> got;
    while (!bytes.empty()) {
        std::string_view arrived = bytes.substr(0, piece);
        bytes.remove_prefix(arrived.size());
        const bool was_broken = reader.broken();
        while (auto one = reader.read(arrived)) {
            fuzz::require(!was_broken, "a lost stream gave more");
            if (one->ok()) {
                const agw::Frame& frame = **one;
                fuzz::require(frame.data.size() == frame.header.data_length, "data not as announced", frame.data);
                fuzz::require(frame.data.size() <= agw::max_data_length, "data beyond the maximum");
                fuzz::require(agw::is_known_kind(static_cast<char>(frame.header.kind)), "an unknown kind given");
                for (const std::string& call : {frame.header.call_from, frame.header.call_to}) {
                    fuzz::require(call.size() < agw::call_field_size && call.find('\0') == std::string::npos,
                                  "a call field beyond its room", call);
                }
                agw::FrameReader again;
                const std::string encoded = agw::encode(frame);
                std::string_view view = encoded;
                const auto back = again.read(view);
                fuzz::require(back && view.empty() && summary(*back) == summary(*one), "encoded frame reads back",
                              encoded);
            }
            got.push_back(summary(*one));
        }
        fuzz::require(arrived.empty() || reader.broken(), "bytes left untaken", arrived);
        if (reader.broken()) {
            break;
        }
    }
    return got;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::size_t piece = data[0] % 64 + 1;
    const std::string_view bytes = fuzz::as_text(data + 1, size - 1);
    const auto in_pieces = read_in_pieces(bytes, piece);
    const auto whole = read_in_pieces(bytes, bytes.size() + 1);
    fuzz::require(in_pieces == whole, "pieces read otherwise than the whole");
    return 0;
}
