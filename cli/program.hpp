// What graftwell-cli's program and its command module share: the table of
// subcommands as the user sees them and where each runs, how a subcommand is
// run and its failures told, and where the program's modules lie.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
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

// Where a subcommand runs: in the program itself, which links no Qt, or in
// the command module, which the program loads only for the subcommands built
// on Qt.
enum class RunsIn { program, command_module };

// A subcommand as the user sees it, and where it runs.
struct Command {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
    RunsIn runs_in;
};

// The subcommands, in the order help lists them. To add one, add its row
// here and bind its function in the binary it runs in: the program's
// bindings in graftwell-cli.cpp, the command module's in
// commands_module.cpp. Each binary checks at compile time that it binds
// exactly the rows that run in it.
inline constexpr std::array kCommands{
    Command{"inspect", "FILE... [--json]", "list the asset files, objects and container of a bundle or asset file",
            RunsIn::program},
    Command{"mesh", "BUNDLE [NAME...] [--obj DIR] [--gltf FILE] [--png DIR] [--json]",
            "list a bundle's meshes with their counts and bounds; write OBJ files, a glTF scene, PNG previews",
            RunsIn::command_module},
    Command{"texture", "BUNDLE [NAME...] [--png DIR] [--json]",
            "list a bundle's textures with their formats and sizes; write them as PNG files", RunsIn::program},
    Command{"remap", "--parts P --donor D [--blank B] [--out FILE.emip] [--bundle-out FILE] [options]",
            "pair donor meshes with parts meshes; write the EMIP package, the patched bundle or both",
            RunsIn::command_module},
    Command{"run", "JOB... [--bundle-out-dir DIR] [--jobs N]",
            "run saved jobs as the window would, several at once; write their packages and bundles",
            RunsIn::command_module},
    Command{"blank", "--donor BUNDLE --mesh NAME --out FILE",
            "write an empty copy of a donor mesh as a blank mesh file", RunsIn::command_module},
    Command{"apply", "PACKAGE.emip --out FILE [--bundle DONOR] [--rename OLD=NEW] [--compression KIND]",
            "write the donor bundle with an EMIP package's edits applied, verified", RunsIn::command_module},
};

// The row of the subcommand with this name; null for none.
const Command* find_command(std::string_view name);

// The function of a subcommand, in the binary that runs it.
struct CommandBinding {
    std::string_view name;
    CommandFunction run;
};

// Whether `bindings` bind every subcommand that runs `where` once, and no
// other.
constexpr bool binds_all_that_run(std::span<const CommandBinding> bindings, RunsIn where) {
    std::size_t running = 0;
    for (const Command& command : kCommands) {
        if (command.runs_in != where) continue;
        ++running;
        if (std::ranges::count(bindings, command.name, &CommandBinding::name) != 1) return false;
    }
    return bindings.size() == running;
}

// The function that `bindings` bind to `command`; null for none.
CommandFunction bound_function(std::span<const CommandBinding> bindings, const Command& command);

// Wrong arguments (sysexits' EX_USAGE): apart from every status a command
// reports, such as remap's result codes 0 to 4.
inline constexpr int UsageStatus = 64;
// A failure that ended the command.
inline constexpr int FailureStatus = 1;
// An output file (remap's package or bundle, apply's bundle, blank's mesh
// file, mesh's OBJ files and previews, texture's PNG files) that cannot be written: its folder is
// missing or read-only, the disk is full, or it names an input itself.
inline constexpr int OutputNotWrittenStatus = 4;

void print_usage_line(std::ostream& out, const Command& command);

// Runs the subcommand; its failures are explained to the user in plain
// words, and described in full with --verbose. Nothing escapes.
int run_explained(const Command& command, CommandFunction run, const Invocation& call);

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
