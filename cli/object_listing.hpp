// What the subcommands that list one class of a bundle's objects and write
// files for them (`mesh`, `texture`) share: their arguments, the objects
// picked, and the files' names and folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cairn/errors.hpp"
#include "cairn/file_stems.hpp"
#include "cli/open_file.hpp"

namespace cli {

// BUNDLE [NAME...] [--json] [--help], and options that each name an output
// directory or an output file.
struct ListingOptions {
    std::string path;
    std::vector<std::string> names;
    // By option ("--png", "--gltf").
    std::map<std::string, std::string, std::less<>> outputs;
    bool json = false;
    bool help = false;

    // The directory or file given with `option`; none when it was not given.
    std::optional<std::string> output(std::string_view option) const;
};

// UsageError for an unknown option, an output option without its directory
// or file, or no bundle.
ListingOptions parse_listing_options(std::span<const std::string_view> args,
                                     std::initializer_list<std::string_view> directory_options,
                                     std::initializer_list<std::string_view> file_options = {});

struct ListedObject {
    const cairn::ObjectInfo* info;
    std::string name;
    // The name of the files written for the object, without extension.
    std::string file_stem;
};

// The objects of class `class_id` in the file's serialized files, or only
// those `options` names, each with a file stem of its own (see cairn::file_stems;
// `what` is the fallback stem). A NAME that names none is reported to `err`
// ("No mesh named 'x' in PATH") and counted in `failures`.
std::vector<ListedObject> list_objects(const OpenedFile& file, std::int32_t class_id, const ListingOptions& options,
                                       std::string_view what, std::ostream& err, std::size_t& failures);

// Whether `options` picks an object of that name: every name when it names
// none.
bool is_picked(const ListingOptions& options, std::string_view name);
// Reports to `err` each NAME of `options` that no object of `listed` bears
// ("No mesh named 'x' in PATH"), counting it in `failures`.
void report_unmatched_names(const ListingOptions& options, std::span<const cairn::NamedObject> listed,
                            std::string_view what, std::ostream& err, std::size_t& failures);

// `directory`/`stem``extension`.
std::filesystem::path output_path(const std::string& directory, const std::string& stem, const char* extension);

// Creates the output directory and its parents; cairn::FileError naming it
// and why when that fails.
void make_output_directory(const std::string& directory);

// Tells on `err` that `command` stopped at a file it could not write, and
// that the files written before it are whole; OutputNotWrittenStatus.
int stopped_at_unwritable_file(std::ostream& err, std::string_view command, const cairn::FileError& unwritable);

}  // namespace cli
