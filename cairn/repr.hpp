// Printable forms used in messages: text in single quotes, bytes as b'...',
// integers in decimal, enumeration values as <Type.Member: N>.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cairn {

using Bytes = std::vector<std::uint8_t>;
// A string read from data: text when the bytes are valid UTF-8, else the
// bytes themselves. The two forms never mix.
using StringValue = std::variant<std::string, Bytes>;

// Text in single quotes, with backslash escapes for quotes, backslashes and
// control characters (the quoting is switched to double quotes when the text
// holds a single quote and no double quote).
std::string repr(std::string_view text);
inline std::string repr(const std::string& text) { return repr(std::string_view(text)); }
inline std::string repr(const char* text) { return repr(std::string_view(text)); }
std::string repr(const Bytes& bytes);
// The text as repr shows it, without the quotes: every backslash and control
// character (C0, DEL, C1) as a backslash escape (\\, \n, \r, \t, \xNN), bytes
// that are not valid UTF-8 as \xNN, every other character as it is. Nothing
// of it can move a terminal's cursor or fake a line, and no two texts look
// alike, so text output shows names from files this way.
std::string escaped(std::string_view text);
std::string repr(const StringValue& value);
std::string repr(std::int64_t number);
// The number in decimal with its digits grouped by three, as sizes read in
// messages: 2700445 gives "2,700,445".
std::string grouped_digits(std::int64_t number);

// "<Type.Member: N>"
std::string enum_repr(std::string_view type_name, std::string_view member_name, std::int64_t value);

}  // namespace cairn
