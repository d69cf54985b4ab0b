// The library's data files and the process-wide tables read from them. The
// files live in the directory "cairn" beside the running executable.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "cairn/repr.hpp"

namespace cairn {

// The path of a data file (classes.json, strings.dat, structs.dat) in the
// resource directory. FileError when the executable cannot be located.
std::filesystem::path get_resource(std::string_view file_name);

// The common-string buffer (strings.dat): zero-terminated UTF-8 strings
// addressed by byte position. Read on first use; FileError when missing.
const Bytes& common_strings();

// The class-name table (classes.json): class ID as decimal text to class
// name. Read on first use; FileError when missing, FormatError when it is
// not a JSON object of texts.
const std::map<std::string, std::string>& class_names();

}  // namespace cairn
