/*
 * Tests encode against a header written out by hand, then uses encode to produce the streams the
 * reader is tested on. read_all plays the connection, handing over a stream in pieces of a chosen
 * size and collecting frames and faults in order. header_with supplies headers that make_frame
 * would not build, with any kind byte and a length that need not match the data. The reader tests
 * cover whole frames, faults it reads past, and the length that ends reading.
 */
#include "agw/frame.h"
#include "agw/frame_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace agw {
namespace {

// The two calls differ in length, seven and eight characters, so their fields are padded
// differently.
const Call own = *Call::parse("N0AAA-1");
const Call other = *Call::parse("N0BBB-15");

// Every frame and fault `bytes` gives when it arrives in pieces of `piece` bytes.
std::vector<platform::Result<Frame, ReadFault>> read_all(FrameReader& reader, std::string_view bytes, std::size_t piece)
{
    std::vector<platform::Result<Frame, ReadFault>> got;
    while (!bytes.empty()) {
        std::string_view arrived = bytes.substr(0, piece);
        bytes.remove_prefix(arrived.size());
        // One piece may hold several frames, so the reader is asked until it gives nothing. Each
        // call moves the front of arrived forward.
        while (auto one = reader.read(arrived)) {
            got.push_back(std::move(*one));
        }
        // A reader that can go on takes the whole piece before it gives nothing. Bytes left over
        // are right only after the stream is lost, and then further pieces are pointless.
        if (!arrived.empty()) {
            EXPECT_TRUE(reader.broken()) << "bytes left untaken by a reader that can go on";
            break;
        }
    }
    return got;
}

std::string header_with(char kind, std::uint32_t length)
{
    Frame frame = make_frame(Kind::data, own, other);
    std::string bytes = encode(frame);
    // encode wrote kind 'D' and, for want of data, length 0. Both are overwritten in the finished
    // bytes, and the caller appends whatever data it wants.
    bytes[offset::kind] = kind;
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset::data_length + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return bytes;
}

TEST(Frame, EncodesTheHeaderAsTheTncReadsIt)
{
    const std::string bytes = encode(make_frame(Kind::data, own, other, std::string(300, 'x'), 2));
    ASSERT_EQ(header_size + 300, bytes.size());
    // The explicit 36 is needed because the text contains NULs. The calls are followed by three
    // and two NULs to fill ten bytes each, and 2C 01 is the length 300.
    const std::string expected_header =
        std::string("\x02\0\0\0D\0\xF0\0N0AAA-1\0\0\0N0BBB-15\0\0\x2C\x01\0\0\0\0\0\0", 36);
    EXPECT_EQ(expected_header, bytes.substr(0, header_size));
}

TEST(FrameReader, GivesEveryFrameWhateverPiecesTheBytesComeIn)
{
    // The frames cover no data at all, a short text, the largest length allowed with bytes of
    // 0xFF, and data containing NULs on another port.
    const std::vector<Frame> sent{make_frame(Kind::register_call, own, own),
                                  make_frame(Kind::data, other, own, "hello\r"),
                                  make_frame(Kind::data, other, own, std::string(max_data_length, '\xFF')),
                                  make_frame(Kind::outstanding, own, other, std::string("\x05\0\0\0", 4), 1)};
    std::string stream;
    for (const Frame& frame : sent) {
        stream += encode(frame);
    }
    // Single bytes split each field, sevens cross the border between header and data, 36 matches
    // the first frame exactly, and the last size delivers the stream of 4250 bytes at once.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, header_size, stream.size()}) {
        FrameReader reader;
        const auto got = read_all(reader, stream, piece);
        ASSERT_EQ(sent.size(), got.size()) << "pieces of " << piece;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            ASSERT_TRUE(got[i].ok());
            EXPECT_EQ(sent[i].header.kind, got[i]->header.kind);
            EXPECT_EQ(sent[i].header.port, got[i]->header.port);
            EXPECT_EQ(sent[i].header.pid, got[i]->header.pid);
            EXPECT_EQ(sent[i].header.call_from, got[i]->header.call_from);
            EXPECT_EQ(sent[i].header.call_to, got[i]->header.call_to);
            EXPECT_EQ(sent[i].data, got[i]->data);
        }
        // No header bytes, data or skipping may remain after the last frame.
        EXPECT_FALSE(reader.in_frame());
    }
}

TEST(FrameReader, SkipsAFrameWithAWrongHeaderAndReadsOn)
{
    std::string no_nul = header_with('D', 3) + "abc";
    // All ten bytes are filled, so the field has no NUL to end it.
    std::fill_n(no_nul.begin() + offset::call_to, call_field_size, 'A');
    struct Case {
        std::string bad;
        ReadFault::What what;
        const char* words;
    };
    for (const Case& c :
         {Case{header_with('?', 5) + "12345", ReadFault::What::unknown_kind, "a frame of the unknown kind '?'"},
          Case{header_with('\0', 0), ReadFault::What::unknown_kind, "a frame of the unknown kind 0x00"},
          Case{no_nul, ReadFault::What::call_without_nul, "a frame of kind 'D' with a call field without its NUL"}}) {
        const std::string good = encode(make_frame(Kind::data, other, own, "after"));
        FrameReader reader;
        // With five data bytes the bad frame is 41 bytes long, so the ninth piece holds its last
        // byte and the first four of the good header. Skipping must stop exactly between them.
        const auto got = read_all(reader, c.bad + good, 5);
        ASSERT_EQ(2u, got.size()) << c.words;
        ASSERT_FALSE(got[0].ok());
        EXPECT_EQ(c.what, got[0].error().what);
        EXPECT_TRUE(got[0].error().recoverable());
        EXPECT_EQ(c.words, describe(got[0].error()));
        ASSERT_TRUE(got[1].ok());
        EXPECT_EQ("after", got[1]->data);
    }
}

TEST(FrameReader, ALengthBeyondAnyFrameLosesTheStreamWithoutHoldingIt)
{
    FrameReader reader;
    // One byte over the limit. The 100 bytes behind the header are left untaken, which read_all
    // accepts because the reader is broken.
    const std::string bytes = header_with('D', max_data_length + 1) + std::string(100, 'x');
    const auto got = read_all(reader, bytes, bytes.size());
    ASSERT_EQ(1u, got.size());
    ASSERT_FALSE(got[0].ok());
    EXPECT_FALSE(got[0].error().recoverable());
    EXPECT_EQ("a frame of kind 'D' with 4097 bytes of data, more than 4096", describe(got[0].error()));
    EXPECT_TRUE(reader.broken());
    std::string_view more = "more";
    // A lost reader must leave the caller's view as it was, besides giving nothing.
    EXPECT_FALSE(reader.read(more));
    EXPECT_EQ("more", more);

    FrameReader smaller(10);
    std::string_view eleven = header_with('D', 11);
    const auto refused = smaller.read(eleven);
    ASSERT_TRUE(refused && !refused->ok());
    EXPECT_EQ(ReadFault::What::too_long, refused->error().what);
}

} // namespace
} // namespace agw
