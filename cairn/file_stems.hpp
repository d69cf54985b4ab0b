// The names of the files written for a bundle's objects, one per object
// (`graftwell-cli mesh` and `texture`, the window's Export Textures): made
// from the objects' names, safe for any file system and distinct.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cairn {

struct NamedObject {
    std::string_view name;
    std::int64_t path_id;
};

// One distinct file stem per object, in order: the object's name with every
// character but letters, digits, '-', '_' and '.' replaced by '_' and
// without leading dots (so that no name can reach outside the output
// directory or hide its file), `fallback` for a name left empty; where
// another object's stem is the same (letter case aside, as some file
// systems compare), the stem and the path ID, and a number after that where
// even this is taken.
std::vector<std::string> file_stems(std::span<const NamedObject> objects, std::string_view fallback);

}  // namespace cairn
