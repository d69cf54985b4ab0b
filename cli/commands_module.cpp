// graftwell-commands: the module behind graftwell-cli's mesh, remap, blank
// and apply. Only its entry point is visible outside it.
#include "cli/commands_module.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <span>

#include "cli/apply.hpp"
#include "cli/blank.hpp"
#include "cli/mesh.hpp"
#include "cli/program.hpp"
#include "cli/remap.hpp"

namespace {

// A subcommand that says nothing more with --verbose than the failure that
// ends it, which run_explained describes.
template <auto Function>
int quiet(const cli::Invocation& call) {
    return Function(call.args, call.out, call.err);
}

int remapVerbosely(const cli::Invocation& call) { return cli::remap(call.args, call.out, call.err, call.verbose); }

struct ModuleCommand {
    std::string_view name;
    cli::CommandFunction run;
};

constexpr std::array kModuleCommands{
    ModuleCommand{"mesh", &quiet<cli::mesh>},
    ModuleCommand{"remap", &remapVerbosely},
    ModuleCommand{"blank", &quiet<cli::blank>},
    ModuleCommand{"apply", &quiet<cli::apply>},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int graftwell_run_command(const char* name,
                                                                            const std::string_view* args,
                                                                            std::size_t count, bool verbose) {
    const cli::CommandText* text = cli::find_command_text(name);
    const auto* command = std::ranges::find(kModuleCommands, std::string_view(name), &ModuleCommand::name);
    if (!text || command == kModuleCommands.end()) {
        std::cerr << "graftwell-cli: the command module holds no command '" << name << "'\n";
        return cli::UsageStatus;
    }
    try {
        return cli::run_explained(*text, command->run,
                                  {text->name, std::span(args, count), std::cout, std::cerr, verbose});
    } catch (...) {
        // No failure may cross the C boundary.
        std::cerr << "graftwell-cli " << name << ": failed for an unknown reason\n";
        return cli::FailureStatus;
    }
}
