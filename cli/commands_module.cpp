// graftwell-commands: the module behind graftwell-cli's mesh, remap, run,
// blank and apply. Only its entry point is visible outside it.
#include "cli/commands_module.hpp"

#include <array>
#include <iostream>
#include <span>

#include "cli/apply.hpp"
#include "cli/blank.hpp"
#include "cli/mesh.hpp"
#include "cli/program.hpp"
#include "cli/remap.hpp"
#include "cli/run.hpp"

namespace {

// A subcommand that says nothing more with --verbose than the failure that
// ends it, which run_explained describes.
template <auto Function>
int quiet(const cli::Invocation& call) {
    return Function(call.args, call.out, call.err);
}

int remapVerbosely(const cli::Invocation& call) { return cli::remap(call.args, call.out, call.err, call.verbose); }
int runVerbosely(const cli::Invocation& call) { return cli::run(call.args, call.out, call.err, call.verbose); }

// The subcommands that run in this module.
constexpr std::array kModuleCommands{
    cli::CommandBinding{"mesh", &quiet<cli::mesh>},   cli::CommandBinding{"remap", &remapVerbosely},
    cli::CommandBinding{"run", &runVerbosely},        cli::CommandBinding{"blank", &quiet<cli::blank>},
    cli::CommandBinding{"apply", &quiet<cli::apply>},
};
static_assert(cli::binds_all_that_run(kModuleCommands, cli::RunsIn::command_module));

}  // namespace

extern "C" __attribute__((visibility("default"))) int graftwell_run_command(const char* name,
                                                                            const std::string_view* args,
                                                                            std::size_t count, bool verbose) {
    const cli::Command* command = cli::find_command(name);
    const cli::CommandFunction run = command ? cli::bound_function(kModuleCommands, *command) : nullptr;
    if (!run) {
        std::cerr << "graftwell-cli: the command module holds no command '" << name << "'\n";
        return cli::UsageStatus;
    }
    try {
        return cli::run_explained(*command, run,
                                  {command->name, std::span(args, count), std::cout, std::cerr, verbose});
    } catch (...) {
        // No failure may cross the C boundary.
        std::cerr << "graftwell-cli " << name << ": failed for an unknown reason\n";
        return cli::FailureStatus;
    }
}
