// What graftwell-cli's program and its command module share: the table of
// subcommands as the user sees them, how a subcommand is run and its
// failures told, and where the program's modules lie.
#pragma once

#include <array>
#include <filesystem>
#include <ostream>
#include <span>
#include <string_view>

namespace cli {

// What a subcommand is given: its name, its arguments (after its name,
// without the program-wide --verbose) and where its report and its
// complaints go.
struct Invocation {
    std::string_view command;
    std::span<const std::string_view> args;
    std::ostream& out;
    std::ostream& err;
    bool verbose;
};

using CommandFunction = int (*)(const Invocation&);

struct CommandText {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
};

// To add a subcommand, add its row here and its function where it runs
// (graftwell-cli.cpp, or the command module for one built on Qt).
inline constexpr std::array kCommandTexts{
    CommandText{"inspect", "FILE [--json]", "list the asset files, objects and container of a bundle or asset file"},
    CommandText{"mesh", "BUNDLE [NAME...] [--obj DIR] [--png DIR] [--json]",
                "list a bundle's meshes with their counts and bounds; write OBJ files and PNG previews"},
    CommandText{"remap", "--parts P --donor D [--blank B] [--out FILE.emip] [--bundle-out FILE] [options]",
                "pair donor meshes with parts meshes; write the EMIP package, the patched bundle or both"},
    CommandText{"blank", "--donor BUNDLE --mesh NAME --out FILE",
                "write an empty copy of a donor mesh as a blank mesh file"},
    CommandText{"apply", "PACKAGE.emip --out FILE [--bundle DONOR] [--compression KIND]",
                "write the donor bundle with an EMIP package's edits applied, verified"},
};

// The row of the subcommand with this name; null for none.
const CommandText* find_command_text(std::string_view name);

// Wrong arguments (sysexits' EX_USAGE): apart from every status a command
// reports, such as remap's result codes 0 to 4.
inline constexpr int UsageStatus = 64;
// A failure that ended the command.
inline constexpr int FailureStatus = 1;
// An output file (remap's package or bundle, apply's bundle, blank's mesh
// file, mesh's OBJ files and previews) that cannot be written: its folder is
// missing or read-only, the disk is full, or it names an input itself.
inline constexpr int OutputNotWrittenStatus = 4;

void print_usage_line(std::ostream& out, const CommandText& command);

// Runs the subcommand; its failures are explained to the user in plain
// words, and described in full with --verbose. Nothing escapes.
int run_explained(const CommandText& command, CommandFunction run, const Invocation& call);

// The folder of the program's loadable modules: <executable's
// folder>/../lib/graftwell for the default layout, the same relative place
// in the build tree, so that a moved build or installation finds its own.
std::filesystem::path module_directory();

// The entry point `symbol` of the module `file` in `directory`; `what` names
// the module for the user ("the PNG module"). The module stays loaded for
// the rest of the process. cairn::FileError naming the file and why when it
// is missing, cannot be loaded or lacks the entry point.
void* module_entry(const std::filesystem::path& directory, std::string_view file, const char* symbol,
                   std::string_view what);

}  // namespace cli
