// graftwell-cli: the reader's command-line tools, one subcommand each.
#include <algorithm>
#include <array>
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "cairn/errors.hpp"
#include "cli/apply.hpp"
#include "cli/blank.hpp"
#include "cli/command.hpp"
#include "cli/inspect.hpp"
#include "cli/mesh.hpp"
#include "cli/remap.hpp"

namespace {

// What a subcommand is given: its arguments (after its name, without the
// program-wide --verbose) and where its report and its complaints go.
struct Invocation {
    // The span and its views own nothing: the array and the text behind them must outlive the
    // call.
    std::span<const std::string_view> args;
    std::ostream& out;
    std::ostream& err;
    bool verbose;
};

// One row of kCommands. find_command matches the name exactly as typed; run is a plain function
// pointer, so a row can hold an instance of quiet or a lambda without captures.
struct Command {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
    int (*run)(const Invocation&);
};

// A subcommand that says nothing more with --verbose than the failure that
// ends it, which the program describes itself.
template <auto Function>
int quiet(const Invocation& call) {
    // call.verbose is dropped here; what Function throws passes through to run(), which uses the
    // flag itself.
    return Function(call.args, call.out, call.err);
}

// To add a subcommand, add its row here.
constexpr std::array kCommands{
    Command{"inspect", "FILE [--json]", "list the asset files, objects and container of a bundle or asset file",
            &quiet<cli::inspect>},
    Command{"mesh", "BUNDLE [NAME...] [--obj DIR] [--png DIR] [--json]",
            "list a bundle's meshes with their counts and bounds; write OBJ files and PNG previews", &quiet<cli::mesh>},
    Command{"remap", "--parts P --donor D [--blank B] [--out FILE.emip] [--bundle-out FILE] [options]",
            "pair donor meshes with parts meshes; write the EMIP package, the patched bundle or both",
            [](const Invocation& call) { return cli::remap(call.args, call.out, call.err, call.verbose); }},
    Command{"blank", "--donor BUNDLE --mesh NAME --out FILE",
            "write an empty copy of a donor mesh as a blank mesh file", &quiet<cli::blank>},
    Command{"apply", "PACKAGE.emip --out FILE [--bundle DONOR] [--compression KIND]",
            "write the donor bundle with an EMIP package's edits applied, verified", &quiet<cli::apply>},
};

// Wrong arguments (sysexits' EX_USAGE): apart from every status a command
// reports, such as remap's result codes 0 to 4.
constexpr int UsageStatus = 64;
// A failure that ended the command.
constexpr int FailureStatus = 1;

constexpr std::string_view ProgramHelp =
    "\nRun 'graftwell-cli help COMMAND' (or 'graftwell-cli COMMAND --help') for a command's options.\n"
    "--verbose, anywhere after the command, also shows on standard error each failure in full (its kind\n"
    "and where in the program it was raised) and remap's log records.\n"
    "\n"
    "Exit status: 0 done; 1 failed (inspect, mesh: some objects could not be read; remap: the remap\n"
    "failed or the blank mesh file could not be read); 2 remap: the donor bundle could not be loaded;\n"
    "3 remap: the parts bundle could not be loaded; 4 remap: the package or the bundle could not be\n"
    "written; 64 wrong arguments (an --out that names a folder or no file at all included).\n";

// The caller picks the stream: standard output when help was asked for, standard error when the
// arguments were wrong.
void print_usage(std::ostream& out) {
    out << "Usage: graftwell-cli COMMAND [ARGUMENTS] [--verbose]\n"
           "       graftwell-cli help [COMMAND]\n"
           "       graftwell-cli --version\n\nCommands:\n";
    // Pads the names so that the summaries line up. The longest name, inspect, has 7 letters, so
    // mesh gets 7 - 4 + 2 = 5 spaces and inspect gets 2. The subtraction cannot go below zero,
    // because widest is the maximum over the same table.
    const auto widest = std::ranges::max(kCommands, {}, [](const Command& c) { return c.name.size(); }).name.size();
    for (const auto& command : kCommands)
        out << "  " << command.name << std::string(widest - command.name.size() + 2, ' ') << command.summary << '\n';
    out << ProgramHelp;
}

void print_usage_line(std::ostream& out, const Command& command) {
    out << "Usage: graftwell-cli " << command.name << ' ' << command.arguments << '\n';
}

// The result points into kCommands and so stays valid for the whole run; null means no such
// command. Case counts, and a shortened name does not match.
const Command* find_command(std::string_view name) {
    for (const auto& command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

int unknown_command(std::string_view name) {
    std::cerr << "graftwell-cli: unknown command '" << name << "'\n\n";
    print_usage(std::cerr);
    return UsageStatus;
}

// The usage line, then the command's own help text.
int show_help(const Command& command) {
    print_usage_line(std::cout, command);
    std::cout << '\n';
    // The command is called as if the user had typed just --help after its name. The array is a
    // named local because the call only views it.
    const std::array<std::string_view, 1> help{"--help"};
    return command.run({help, std::cout, std::cerr, false});
}

// "help" alone lists the commands; "help COMMAND" is "COMMAND --help".
int help(std::span<const std::string_view> args) {
    if (args.empty()) {
        print_usage(std::cout);
        return 0;
    }
    const Command* command = find_command(args.front());
    if (!command) return unknown_command(args.front());
    // Checked after the name, so that 'help nosuch mesh' complains of nosuch and not of the second
    // word.
    if (args.size() > 1) {
        std::cerr << "graftwell-cli help: give one command, not '" << args[1] << "' as well\n";
        return UsageStatus;
    }
    return show_help(*command);
}

bool asks_for_help(std::span<const std::string_view> args) {
    return std::ranges::any_of(args, [](std::string_view arg) { return arg == "--help" || arg == "-h"; });
}

// Runs the command; its failures are explained to the user in plain words,
// and described in full with --verbose.
int run(const Command& command, std::span<const std::string_view> args, bool verbose) {
    // UsageError is a std::exception too, so its handler must come first; the other way round,
    // wrong arguments would end with status 1 instead of 64. A status the command returns is
    // passed on unchanged.
    try {
        return command.run({args, std::cout, std::cerr, verbose});
    } catch (const cli::UsageError& e) {
        std::cerr << "graftwell-cli " << command.name << ": " << e.what() << '\n';
        print_usage_line(std::cerr, command);
        std::cerr << "Run 'graftwell-cli help " << command.name << "' for the options.\n";
        return UsageStatus;
    } catch (const std::exception& e) {
        std::cerr << "graftwell-cli " << command.name << ": " << cairn::explain_failure(e);
        if (verbose) std::cerr << cairn::describe_failure(e);
        return FailureStatus;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        print_usage(std::cerr);
        return UsageStatus;
    }
    // --version counts only in first place; after a command name it is passed to that command like
    // its other arguments.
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
    const Command* command = find_command(first);
    if (!command) return unknown_command(first);

    // Copied without --verbose, so that no subcommand has to know the option.
    std::vector<std::string_view> own;
    for (std::string_view arg : std::span(args).subspan(1))
        if (arg != "--verbose") own.push_back(arg);
    // Answered before run(), so that help is shown even when the other arguments would be refused.
    if (asks_for_help(own)) return show_help(*command);
    // A shorter copy means that --verbose was given. For 'inspect F --verbose' args has 3 entries
    // and own has 1, and 1 < 2 makes verbose true; without the option both sides are 1.
    return run(*command, own, own.size() < args.size() - 1);
}
