// graftwell-cli: the reader's command-line tools, one subcommand each.
// `inspect` and `texture` run in the program itself, which links no Qt; the subcommands
// built on Qt run in the command module, loaded only for them.
#include <algorithm>
#include <array>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands_module.hpp"
#include "cli/inspect.hpp"
#include "cli/program.hpp"
#include "cli/texture.hpp"

namespace {

using cli::Command;
using cli::Invocation;
using cli::UsageStatus;

// The command module's entry point, loaded on first use; the module stays
// loaded for the rest of the process. cairn::FileError naming the module
// when it cannot be loaded or lacks its entry point.
graftwell_run_command_function commandModule() {
    static graftwell_run_command_function entry = nullptr;
    if (!entry)
        entry = reinterpret_cast<graftwell_run_command_function>(cli::module_entry(
            cli::module_directory(), GRAFTWELL_COMMANDS_MODULE_FILE, cli::kRunCommandSymbol, "the command module"));
    return entry;
}

// A subcommand that the command module runs (and explains the failures of).
int inModule(const Invocation& call) {
    const std::string name(call.command);
    return commandModule()(name.c_str(), call.args.data(), call.args.size(), call.verbose);
}

int inspect(const Invocation& call) { return cli::inspect(call.args, call.out, call.err); }
int texture(const Invocation& call) { return cli::texture(call.args, call.out, call.err); }

// The subcommands that run in the program itself.
constexpr std::array kProgramCommands{cli::CommandBinding{"inspect", &inspect},
                                      cli::CommandBinding{"texture", &texture}};
static_assert(cli::binds_all_that_run(kProgramCommands, cli::RunsIn::program));

// What runs the command: its own function here, or the command module.
cli::CommandFunction runnerOf(const Command& command) {
    if (command.runs_in == cli::RunsIn::command_module) return &inModule;
    return cli::bound_function(kProgramCommands, command);
}

constexpr std::string_view ProgramHelp =
    "\nRun 'graftwell-cli help COMMAND' (or 'graftwell-cli COMMAND --help') for a command's options.\n"
    "--verbose, anywhere after the command, also shows on standard error each failure in full (its kind\n"
    "and where in the program it was raised) and the log records of remap and run.\n"
    "\n"
    "Exit status: 0 done; 1 failed (inspect, mesh, texture: some objects could not be read or decoded;\n"
    "remap: the remap failed or the blank mesh file could not be read); 2 remap: the donor bundle could\n"
    "not be loaded; 3 remap: the parts bundle could not be loaded; 4 an output could not be written\n"
    "(remap, apply: the package or the bundle; blank: the blank mesh file; mesh: an OBJ file, the glTF\n"
    "file or a PNG preview; texture: a PNG file), for a missing or read-only folder, a full disk, or an\n"
    "input named as the output; 64 wrong arguments\n"
    "(an --out that names a folder or no file at all, and remap's --pair or --remove of a mesh name\n"
    "that no edit or parts mesh has, included). run: the worst of its jobs' statuses, 1 also for a\n"
    "job file that cannot be read.\n";

void print_usage(std::ostream& out) {
    out << "Usage: graftwell-cli COMMAND [ARGUMENTS] [--verbose]\n"
           "       graftwell-cli help [COMMAND]\n"
           "       graftwell-cli --version\n\nCommands:\n";
    const auto widest =
        std::ranges::max(cli::kCommands, {}, [](const Command& c) { return c.name.size(); }).name.size();
    for (const Command& command : cli::kCommands)
        out << "  " << command.name << std::string(widest - command.name.size() + 2, ' ') << command.summary << '\n';
    out << ProgramHelp;
}

int unknown_command(std::string_view name) {
    std::cerr << "graftwell-cli: unknown command '" << name << "'\n\n";
    print_usage(std::cerr);
    return UsageStatus;
}

// The usage line, then the command's own help text.
int show_help(const Command& command) {
    cli::print_usage_line(std::cout, command);
    std::cout << '\n';
    const std::array<std::string_view, 1> help{"--help"};
    return cli::run_explained(command, runnerOf(command), {command.name, help, std::cout, std::cerr, false});
}

// "help" alone lists the commands; "help COMMAND" is "COMMAND --help".
int help(std::span<const std::string_view> args) {
    if (args.empty()) {
        print_usage(std::cout);
        return 0;
    }
    const Command* command = cli::find_command(args.front());
    if (!command) return unknown_command(args.front());
    if (args.size() > 1) {
        std::cerr << "graftwell-cli help: give one command, not '" << args[1] << "' as well\n";
        return UsageStatus;
    }
    return show_help(*command);
}

bool asks_for_help(std::span<const std::string_view> args) {
    return std::ranges::any_of(args, [](std::string_view arg) { return arg == "--help" || arg == "-h"; });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        print_usage(std::cerr);
        return UsageStatus;
    }
    const std::string_view first = args.front();
    if (first == "--help" || first == "-h") {
        print_usage(std::cout);
        return 0;
    }
    if (first == "--version") {
        std::cout << "graftwell-cli " << GRAFTWELL_VERSION_TEXT << '\n';
        return 0;
    }
    if (first == "help") return help(std::span(args).subspan(1));
    const Command* command = cli::find_command(first);
    if (!command) return unknown_command(first);

    std::vector<std::string_view> own;
    for (std::string_view arg : std::span(args).subspan(1))
        if (arg != "--verbose") own.push_back(arg);
    if (asks_for_help(own)) return show_help(*command);
    return cli::run_explained(*command, runnerOf(*command),
                              {command->name, own, std::cout, std::cerr, own.size() < args.size() - 1});
}
