// The files a subcommand writes for the objects it lists, one per object,
// named after the objects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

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

// `directory`/`stem``extension`.
std::filesystem::path output_path(const std::string& directory, const std::string& stem, const char* extension);

// Creates the output directory and its parents; cairn::FileError naming it
// and why when that fails.
void make_output_directory(const std::string& directory);

}  // namespace cli
