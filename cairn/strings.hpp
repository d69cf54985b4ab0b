// Helpers for the strings read from data: UTF-8 validation, the text-or-bytes
// form of a string, and byte-wise lower-casing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cairn/repr.hpp"

namespace cairn {

// True when the bytes are valid UTF-8 as RFC 3629 defines it: no overlong
// forms, no encoded surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;
// The length of the valid UTF-8 sequence that starts at `at` of the bytes
// (1 for ASCII), or 0 when none does.
std::size_t utf8_sequence_length(std::span<const std::uint8_t> bytes, std::size_t at) noexcept;
// Text when the bytes are valid UTF-8, else the bytes.
StringValue decode_string(Bytes bytes);
// The stored bytes of a string value, text or not, as a view into it: for
// comparing names and using them as keys whatever their encoding.
std::string_view string_bytes(const StringValue& value) noexcept;
// The text with A to Z turned into a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);
// Where `part` first occurs in `text` from `from` on, A to Z matching a to
// z; npos when it does not (or when `part` is empty).
std::size_t find_ignoring_case(std::string_view text, std::string_view part, std::size_t from = 0);
// The text with every occurrence of `from` (matched as above) replaced by
// `to` as it stands.
std::string replace_ignoring_case(std::string_view text, std::string_view from, std::string_view to);

}  // namespace cairn
