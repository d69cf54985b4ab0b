// Checking an output file's place before a subcommand does its work, so that
// a mistyped --out fails at once, not after a long load.
#pragma once

#include <QString>

#include <string_view>

namespace cli {

// UsageError when `path`, given with `option`, is empty or names a folder;
// cairn::FileError saying why when no file can be written at `path` (its
// folder is missing or read-only, or the file is read-only or not a regular
// file). Nothing is left behind.
void check_output_file(std::string_view option, const QString& path);

// cairn::FileError when the output `path` of `option` names the same file
// as the input `inputPath` (`input` says which, such as "parts bundle"), by
// whatever path; an input is never overwritten.
void check_not_input(std::string_view option, const QString& path, std::string_view input, const QString& inputPath);

}  // namespace cli
