// Splitting a URL into its parts by the generic syntax of RFC 3986, as the
// environment needs it for archive URLs naming a file inside a bundle.
#pragma once

#include <string>
#include <string_view>

namespace cairn {

struct UrlParts {
    // Lower-cased; empty when the URL has none.
    std::string scheme;
    // What follows "//" up to the path; empty when there is none.
    std::string authority;
    std::string path;
    // After '?' and '#'; neither delimiter is kept.
    std::string query;
    std::string fragment;
};

// The scheme is the text before the first ':' when that text is not empty
// and holds only letters, digits, '+', '-' and '.'; otherwise the URL has no
// scheme and the colon stays in the path. An authority starts with "//"
// and ends at the next '/', '?' or '#'; the path ends at the first '?' or
// '#'; the query ends at the first '#'. Never fails.
UrlParts split_url(std::string_view url);

}  // namespace cairn
