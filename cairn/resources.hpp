// The library's data files and the process-wide tables read from them. The
// files are looked for in a packager's override directory, beside the
// running executable (the build tree) and in the installed layout.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cairn/repr.hpp"

namespace cairn {

// The environment variable that names a directory searched before all others.
inline constexpr const char* data_dir_variable = "CAIRN_DATA_DIR";

// The directories searched for the data files, in order: `override_dir` when
// given, `executable_dir`/cairn, and `executable_dir`/../share/graftwell/cairn
// (where `cmake --install` puts them beside <prefix>/bin).
std::vector<std::filesystem::path> resource_directories(const std::optional<std::filesystem::path>& override_dir,
                                                        const std::filesystem::path& executable_dir);

// The first of `directories` that holds `file_name`, joined with it. FileError
// naming every place searched when none does.
std::filesystem::path find_resource(std::string_view file_name, const std::vector<std::filesystem::path>& directories);

// The directory of the running executable. FileError when it cannot be found.
std::filesystem::path executable_directory();

// The path of a data file (classes.json, strings.dat, structs.dat), searched
// in the directories above with $CAIRN_DATA_DIR as the override. FileError
// when the executable cannot be located or no directory holds the file.
std::filesystem::path get_resource(std::string_view file_name);

// The common-string buffer (strings.dat): zero-terminated UTF-8 strings
// addressed by byte position. Read on first use; FileError when missing.
const Bytes& common_strings();

// The class-name table (classes.json): class ID as decimal text to class
// name. Read on first use; FileError when missing, FormatError when it is
// not a JSON object of texts.
const std::map<std::string, std::string>& class_names();

}  // namespace cairn
