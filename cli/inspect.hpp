// inspect FILE... [--json]: what a bundle or a plain serialized file holds, for
// checking the reader against real files and for modders who want to look
// inside one.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace cli {

// Loads the bundle through the library's entry point (a plain serialized
// file through load_from_file, in an environment of its directory) and
// prints its container, each asset file, each object (path ID, type ID, class ID, type
// name, data offset, size and m_Name) and the m_Container entries of its
// AssetBundle object; with --json the same as one JSON document. An object
// that cannot be named or decoded is reported in its row and on `err`, and
// makes the status 1; failures of the file or of an asset file propagate.
// Several files are reported one after another (in JSON as an array), their
// bundles loaded into one environment as the game loads them: two bundles
// that hold a serialized file of one name fail with FormatError.
int inspect(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace cli
