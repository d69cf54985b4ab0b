/*
 * Peels a URL from left to right: each step cuts its part off the front of one shrinking view, so
 * the order scheme, authority, path, query, fragment is fixed.
 */
#include "cairn/url.hpp"

#include <algorithm>

#include "cairn/binary_reader.hpp"

namespace cairn {

namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// Removes and returns the front of `rest` up to (not including) the first of
// `delimiters`, or all of it.
std::string_view take_until(std::string_view& rest, std::string_view delimiters) {
    // A failed search gives npos, the largest size, which min turns into the whole rest.
    const std::size_t end = std::min(rest.find_first_of(delimiters), rest.size());
    const std::string_view taken = rest.substr(0, end);
    rest.remove_prefix(end);
    return taken;
}

}  // namespace

UrlParts split_url(std::string_view url) {
    UrlParts parts;
    std::string_view rest = url;

    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos && colon > 0 &&
        std::all_of(rest.begin(), rest.begin() + colon, is_scheme_char)) {
        parts.scheme = ascii_lower(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        parts.authority = take_until(rest, "/?#");
    }
    parts.path = take_until(rest, "?#");
    if (rest.starts_with('?')) {
        rest.remove_prefix(1);
        parts.query = take_until(rest, "#");
    }
    if (rest.starts_with('#')) parts.fragment = rest.substr(1);
    return parts;
}

}  // namespace cairn
