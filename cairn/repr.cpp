#include "cairn/repr.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "cairn/strings.hpp"

namespace cairn {

namespace {

// Text like it's gets double quotes and needs no escape; with both kinds present, single quotes
// are used and those inside are escaped.
char choose_quote(std::string_view raw) {
    const bool has_single = raw.find('\'') != std::string_view::npos;
    const bool has_double = raw.find('"') != std::string_view::npos;
    return (has_single && !has_double) ? '"' : '\'';
}

bool is_control(std::uint8_t c) { return c < 0x20 || c == 0x7F; }

// \\, \n, \r, \t, or \xNN.
void append_byte_escape(std::string& out, std::uint8_t c) {
    switch (c) {
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
}

// Appends `raw` with backslash escapes for the backslash, the quote (when
// there is one) and every control character: C0 and DEL as their bytes, C1
// (U+0080 to U+009F) as \x80 to \x9f. Bytes that begin no valid UTF-8
// sequence, or every byte from 0x80 when `escape_high_bytes`, become \xNN;
// every other character stays as it is.
void append_escaped(std::string& out, std::string_view raw, std::optional<char> quote, bool escape_high_bytes) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint8_t c = bytes[i];
        if (c < 0x80) {
            if (c == '\\' || is_control(c)) {
                append_byte_escape(out, c);
            } else {
                if (quote && c == static_cast<std::uint8_t>(*quote)) out += '\\';
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = escape_high_bytes ? 0 : utf8_sequence_length(bytes, i);
        constexpr std::uint8_t kC1Lead = 0xC2, kFirstPrintableAfterC1 = 0xA0;
        if (length == 0) {
            append_byte_escape(out, c);
        } else if (c == kC1Lead && bytes[i + 1] < kFirstPrintableAfterC1) {
            append_byte_escape(out, bytes[i + 1]);
        } else {
            out.append(raw.substr(i, length));
        }
        i += std::max<std::size_t>(length, 1);
    }
}

std::string quoted(std::string_view raw, bool escape_high_bytes) {
    const char quote = choose_quote(raw);
    std::string out;
    out.reserve(raw.size() + 2);
    out += quote;
    append_escaped(out, raw, quote, escape_high_bytes);
    out += quote;
    return out;
}

}  // namespace

std::string repr(std::string_view text) { return quoted(text, false); }

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, std::nullopt, false);
    return out;
}

std::string repr(const Bytes& bytes) {
    return "b" + quoted(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
}

std::string repr(const StringValue& value) {
    return std::visit([](const auto& v) { return repr(v); }, value);
}

std::string repr(std::int64_t number) { return std::to_string(number); }

std::string grouped_digits(std::int64_t number) {
    const std::string digits = std::to_string(number);
    const std::size_t first = digits.front() == '-' ? 1 : 0;
    std::string out = digits.substr(0, first);
    for (std::size_t i = first; i < digits.size(); ++i) {
        if (i > first && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string enum_repr(std::string_view type_name, std::string_view member_name, std::int64_t value) {
    std::string out = "<";
    out += type_name;
    out += '.';
    out += member_name;
    out += ": ";
    out += std::to_string(value);
    out += '>';
    return out;
}

}  // namespace cairn
