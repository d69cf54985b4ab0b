#include "cairn/repr.hpp"

#include <cstdio>

namespace cairn {

namespace {

char choose_quote(std::string_view raw) {
    const bool has_single = raw.find('\'') != std::string_view::npos;
    const bool has_double = raw.find('"') != std::string_view::npos;
    return (has_single && !has_double) ? '"' : '\'';
}

void append_escaped_byte(std::string& out, unsigned char c, char quote) {
    switch (c) {
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    if (c == static_cast<unsigned char>(quote)) {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    } else {
        out += static_cast<char>(c);
    }
}

std::string quoted(std::string_view raw, bool escape_high_bytes) {
    const char quote = choose_quote(raw);
    std::string out;
    out.reserve(raw.size() + 2);
    out += quote;
    for (unsigned char c : raw) {
        if (escape_high_bytes && c >= 0x80) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            append_escaped_byte(out, c, quote);
        }
    }
    out += quote;
    return out;
}

}  // namespace

std::string repr(std::string_view text) { return quoted(text, false); }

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
