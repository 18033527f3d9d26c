/*
 * Parsing and normalising happen in one pass: the text is split at its first dash, the base is
 * checked and upper-cased, then the SSID is checked. As the result holds only the normal form,
 * equality can compare the written text alone.
 */
#include "agw/call.h"

namespace agw {
namespace {

bool is_letter_or_digit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "0" to "15", no sign, no leading zero.
std::optional<int> parse_ssid(std::string_view digits)
{
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > ssid_max) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<Call> Call::parse(std::string_view text)
{
    // Without a dash the base is the whole text. A second dash stays in the SSID part:
    // "N0CALL-1-2" leaves "1-2", refused as longer than two characters.
    const std::size_t dash = text.find('-');
    const std::string_view base = text.substr(0, dash);
    if (base.empty() || base.size() > call_base_max) {
        return std::nullopt;
    }
    Call call;
    for (const char c : base) {
        if (!is_letter_or_digit(c)) {
            return std::nullopt;
        }
        call.written += upper(c);
    }
    // Set before the suffix is used by base(), which cuts written at this length.
    call.base_length = base.size();
    if (dash != std::string_view::npos) {
        const auto ssid = parse_ssid(text.substr(dash + 1));
        if (!ssid) {
            return std::nullopt;
        }
        call.ssid_value = *ssid;
        if (*ssid != 0) {
            call.written += '-';
            call.written += std::to_string(*ssid);
        }
    }
    return call;
}

} // namespace agw
