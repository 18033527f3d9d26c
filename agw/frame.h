#pragma once
// The frames of a TNC's AGW interface: a 36-byte header, then the data. Numbers are
// little-endian; the two call fields are text padded with NULs.
//
//   offset 0 radio port, 4 kind (one ASCII letter), 6 PID, 8 call from (10 bytes),
//   18 call to (10 bytes), 28 data length (4 bytes); the other bytes are reserved, 0.

#include "agw/call.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace agw {

constexpr std::size_t header_size = 36;
/// The bytes of a call field, its NUL included.
constexpr std::size_t call_field_size = 10;
/// The PID of connected-mode data without a layer 3.
constexpr std::uint8_t pid_no_layer3 = 0xF0;
/// Where the header's fields are.
namespace offset {
constexpr std::size_t kind = 4;
constexpr std::size_t pid = 6;
constexpr std::size_t call_from = 8;
constexpr std::size_t call_to = 18;
constexpr std::size_t data_length = 28;
} // namespace offset

/// The kinds of frame of the AGW interface, by their letter.
enum class Kind : char {
    version = 'R',               ///< the TNC's version
    port_information = 'G',      ///< its radio ports
    port_capabilities = 'g',     ///< one port's settings
    register_call = 'X',         ///< register a call (answer: one byte, 1 = done)
    unregister_call = 'x',       ///< give a call up
    outstanding_on_port = 'y',   ///< frames waiting on a radio port
    outstanding = 'Y',           ///< frames of one connection still at the TNC (answer: 4 bytes)
    heard = 'H',                 ///< stations heard
    monitor = 'm',               ///< monitoring on or off
    raw = 'K',                   ///< a raw AX.25 frame
    raw_toggle = 'k',            ///< raw frames on or off
    unproto = 'M',               ///< an unconnected frame
    unproto_via = 'V',           ///< an unconnected frame through digipeaters
    connect = 'C',               ///< connect, or a connection is up
    connect_via = 'v',           ///< connect through digipeaters
    connect_with_pid = 'c',      ///< connect with a PID of the application's
    data = 'D',                  ///< connected-mode data
    disconnect = 'd',            ///< disconnect, or the connection is gone
    monitored_unproto = 'U',     ///< a monitored unconnected frame
    monitored_information = 'I', ///< a monitored information frame
    monitored_supervisory = 'S', ///< a monitored supervisory frame
    monitored_own = 'T',         ///< a frame the TNC sent, monitored
    login = 'P',                 ///< user and password
};

/// The kind named by `letter`, or false when the AGW interface has none such.
bool is_known_kind(char letter);

struct Header {
    std::uint8_t port = 0;
    Kind kind = Kind::data;
    std::uint8_t pid = 0;
    std::string call_from; ///< the field's text before its NUL: at most call_field_size - 1 bytes
    std::string call_to;
    std::uint32_t data_length = 0;
};

struct Frame {
    Header header;
    std::string data;
};

/// A frame of `kind` between two calls, with `data` (its length set from it); PID 0xF0 for data.
Frame make_frame(Kind kind, const Call& from, const Call& to, std::string data = {}, std::uint8_t port = 0);

/// The frame's bytes. The data length written is that of `frame.data`; a call longer than its
/// field's room is cut.
std::string encode(const Frame& frame);

} // namespace agw
