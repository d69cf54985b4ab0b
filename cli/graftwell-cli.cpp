// graftwell-cli: the reader's command-line tools, one subcommand each.
#include <array>
#include <iostream>
#include <string_view>
#include <vector>

#include "cairn/errors.hpp"
#include "cli/blank.hpp"
#include "cli/apply.hpp"
#include "cli/command.hpp"
#include "cli/inspect.hpp"
#include "cli/mesh.hpp"
#include "cli/remap.hpp"

namespace {

struct Command {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
    cli::CommandFunction run;
};

// To add a subcommand, add its row here.
constexpr std::array kCommands{
    Command{"inspect", "FILE [--json]", "list the asset files, objects and container of a bundle or asset file",
            &cli::inspect},
    Command{"mesh", "BUNDLE [NAME...] [--obj DIR] [--png DIR] [--json]",
            "list the meshes of a bundle with their counts and bounds; write OBJ files and PNG previews", &cli::mesh},
    Command{"remap", "--parts P --donor D [--blank B] [--out FILE.emip] [--bundle-out FILE] [options]",
            "pair donor meshes with parts meshes and write the EMIP package, the patched bundle or both (--help "
            "for the options)",
            &cli::remap},
    Command{"blank", "--donor BUNDLE --mesh NAME --out FILE",
            "write an empty copy of a donor mesh as a blank mesh file, made by the bundle's own type tree",
            &cli::blank},
    Command{"apply", "PACKAGE.emip --out FILE [--bundle DONOR] [--compression KIND]",
            "write the donor bundle with the package's edits applied, verified (--help for the options)", &cli::apply},
};

void print_usage(std::ostream& out) {
    out << "Usage: graftwell-cli COMMAND [ARGUMENTS]\n\nCommands:\n";
    for (const auto& command : kCommands)
        out << "  " << command.name << ' ' << command.arguments << "\n      " << command.summary << '\n';
}

const Command* find_command(std::string_view name) {
    for (const auto& command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

// Wrong arguments (sysexits' EX_USAGE): apart from every status a command
// reports, such as remap's result codes 0 to 4.
constexpr int UsageStatus = 64;

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || args.front() == "--help" || args.front() == "-h") {
        print_usage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? UsageStatus : 0;
    }
    const Command* command = find_command(args.front());
    if (!command) {
        std::cerr << "graftwell-cli: unknown command '" << args.front() << "'\n\n";
        print_usage(std::cerr);
        return UsageStatus;
    }
    try {
        return command->run(std::span(args).subspan(1), std::cout, std::cerr);
    } catch (const cli::UsageError& e) {
        std::cerr << "graftwell-cli " << command->name << ": " << e.what() << "\nUsage: graftwell-cli " << command->name
                  << ' ' << command->arguments << '\n';
        return UsageStatus;
    } catch (const cairn::Error& e) {
        std::cerr << e.kind() << ": " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << '\n';
        return 1;
    }
}
