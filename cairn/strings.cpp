/*
 * Checks, searches and rewrites strings byte by byte, independent of any locale. is_valid_utf8
 * advances by the lengths that utf8_sequence_length reports, and decode_string uses its verdict to
 * choose between text and raw bytes, a choice that string_bytes hides again from callers. The
 * replacing function is built on the case-blind search.
 */
#include "cairn/strings.hpp"

namespace cairn {

// `at` must lie within the bytes, as the lead byte is read without a check. The bytes E2 82 AC
// give 3.
std::size_t utf8_sequence_length(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    const std::uint8_t c = bytes[at];
    if (c < 0x80) return 1;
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
        // Continuation bytes (80 to BF) cannot start a sequence, and C0 and C1 could encode
        // nothing but overlong ASCII.
        return 0;
    }
    // The sequence is cut off by the end of the input: E2 82 alone leaves 2 bytes where more than
    // `extra` = 2 are needed.
    if (bytes.size() - at <= extra) return 0;
    if (bytes[at + 1] < lo || bytes[at + 1] > hi) return 0;
    for (std::size_t k = 2; k <= extra; ++k) {
        if ((bytes[at + k] & 0xC0) != 0x80) return 0;
    }
    return extra + 1;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

StringValue decode_string(Bytes bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes.begin(), bytes.end());
    return bytes;
}

// The view is valid as long as `value` lives unchanged.
std::string_view string_bytes(const StringValue& value) noexcept {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    const auto& bytes = std::get<Bytes>(value);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::size_t find_ignoring_case(std::string_view text, std::string_view part, std::size_t from) {
    if (part.empty() || part.size() > text.size()) return std::string_view::npos;
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    for (std::size_t at = from; at + part.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < part.size() &&
               lower(static_cast<unsigned char>(text[at + i])) == lower(static_cast<unsigned char>(part[i])))
            ++i;
        if (i == part.size()) return at;
    }
    return std::string_view::npos;
}

std::string replace_ignoring_case(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t done = 0;
    // The search resumes behind each match in the original text, so `to` is not searched itself:
    // "Aa" with "a" replaced by "aa" gives "aaaa". An empty `from` finds nothing and the text
    // comes back unchanged.
    for (std::size_t at; (at = find_ignoring_case(text, from, done)) != std::string_view::npos; done = at + from.size())
        out.append(text.substr(done, at - done)).append(to);
    return out.append(text.substr(done));
}

}  // namespace cairn
