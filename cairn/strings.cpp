/*
 * Sorts stored strings into text and raw bytes by strict UTF-8 validation, and gives both forms a
 * common byte view.
 */
#include "cairn/strings.hpp"

namespace cairn {

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes how many bytes follow, and for some leads narrows the second one: E0
        // 80 80 fails because E0 needs at least A0 next.
        std::size_t extra;
        std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;  // no overlong forms
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;  // no overlong forms
            if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            // Stray continuation bytes, C0 and C1 (which could only start overlong forms) and F5
            // upwards end here.
            return false;
        }
        // A sequence cut off by the end is invalid: with 2 bytes left and extra 2, three are
        // needed. i is below n, so the subtraction cannot wrap.
        if (n - i <= extra) return false;
        if (bytes[i + 1] < lo || bytes[i + 1] > hi) return false;
        for (std::size_t k = 2; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

StringValue decode_string(Bytes bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes.begin(), bytes.end());
    return bytes;
}

std::string_view string_bytes(const StringValue& value) noexcept {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    const auto& bytes = std::get<Bytes>(value);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Independent of the locale, and multi-byte UTF-8 characters survive, as their bytes are all 0x80
// or above.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace cairn
