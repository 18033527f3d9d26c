#pragma once
// A station's call as the AGW interface and AX.25 carry it: CALL or CALL-SSID, checked once.
//
// Accepted: 1 to 6 ASCII letters or digits, then optionally '-' and an SSID of 0 to 15 written
// without a leading zero ("-0" to "-15"). Lower-case letters are taken as upper case, as AX.25
// addresses carry upper case only. An SSID of 0 is written without a suffix, so "N0CALL-0" and
// "n0call" are both the call "N0CALL".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace agw {

/// The most letters and digits before the SSID.
constexpr std::size_t call_base_max = 6;
/// The highest SSID.
constexpr int ssid_max = 15;
/// The longest call as text: six characters, '-' and two digits.
constexpr std::size_t call_text_max = call_base_max + 3;

struct Call {
    /// The call in `text`, or nothing when it does not follow the rules above.
    static std::optional<Call> parse(std::string_view text);

    /// "N0CALL" or "N0CALL-7".
    const std::string& text() const { return written; }
    /// The letters and digits without the SSID.
    std::string_view base() const { return std::string_view(written).substr(0, base_length); }
    int ssid() const { return ssid_value; }

    friend bool operator==(const Call& a, const Call& b) { return a.written == b.written; }

private:
    std::string written;
    std::size_t base_length = 0;
    int ssid_value = 0;
};

} // namespace agw
