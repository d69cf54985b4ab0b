// The entry point of graftwell-commands, the loadable module that holds the
// subcommands built on Qt (mesh, remap, blank, apply). graftwell-cli loads
// it only to run one of them, so that the program itself, and `inspect`,
// start without Qt's libraries; module and program are built from the same
// sources, so the arguments pass as string views.
#pragma once

#include <cstddef>
#include <string_view>

extern "C" {

// Runs the subcommand `name` with its `count` arguments, writing to the
// standard output and error streams, and gives its exit status. Failures
// are explained as cli::run_explained explains them; nothing escapes.
typedef int (*graftwell_run_command_function)(const char* name, const std::string_view* args, std::size_t count,
                                              bool verbose);
}

namespace cli {

// The name the module exports its graftwell_run_command_function under.
inline constexpr const char* kRunCommandSymbol = "graftwell_run_command";

}  // namespace cli
