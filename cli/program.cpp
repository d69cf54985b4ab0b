/*
 * Finds subcommands, runs them with failures turned into messages and exit statuses, and loads
 * entry points from modules installed at a fixed place relative to the program. A caller looks up
 * the Command by name, finds the function bound to it and hands both to run_explained.
 */
#include "cli/program.hpp"

#include <dlfcn.h>

#include <exception>
#include <string>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "cairn/resources.hpp"
#include "cli/command.hpp"

namespace cli {

const Command* find_command(std::string_view name) {
    const auto* found = std::ranges::find(kCommands, name, &Command::name);
    return found == kCommands.end() ? nullptr : found;
}

CommandFunction bound_function(std::span<const CommandBinding> bindings, const Command& command) {
    const auto found = std::ranges::find(bindings, command.name, &CommandBinding::name);
    // Null when the command has no binding in this list, so the caller must test the result before
    // running it.
    return found == bindings.end() ? nullptr : found->run;
}

void print_usage_line(std::ostream& out, const Command& command) {
    out << "Usage: graftwell-cli " << command.name << ' ' << command.arguments << '\n';
}

int run_explained(const Command& command, CommandFunction run, const Invocation& call) {
    try {
        // Handlers are tried in order, so the one for UsageError must stay before the general one;
        // otherwise a mistake in the arguments would lose its usage line and its own status.
        return run(call);
    } catch (const UsageError& e) {
        call.err << "graftwell-cli " << command.name << ": " << e.what() << '\n';
        print_usage_line(call.err, command);
        call.err << "Run 'graftwell-cli help " << command.name << "' for the options.\n";
        return UsageStatus;
    } catch (const std::exception& e) {
        call.err << "graftwell-cli " << command.name << ": " << cairn::explain_failure(e);
        if (call.verbose) call.err << cairn::describe_failure(e);
        return FailureStatus;
    }
}

std::filesystem::path module_directory() {
    // Resolves ".." in the text alone, without following links: "/opt/bin/../lib" becomes
    // "/opt/lib".
    return (cairn::executable_directory() / GRAFTWELL_MODULE_DIR_FROM_BIN).lexically_normal();
}

void* module_entry(const std::filesystem::path& directory, std::string_view file, const char* symbol,
                   std::string_view what) {
    const std::filesystem::path path = directory / file;
    // Always throws, so the code after each failed test can rely on what was tested.
    const auto fail = [&](const std::string& reason) {
        throw cairn::FileError("Cannot load " + std::string(what) + " " + cairn::repr(path.string()) + ": " + reason);
    };
    std::error_code error;
    // Checked first to give a plain reason for a missing file; the error code keeps the test
    // itself from throwing.
    if (!std::filesystem::is_regular_file(path, error)) fail("no such file");
    // RTLD_NOW resolves the module's functions at once, so a missing one fails here and not at a
    // later call; RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(dlerror());
    void* entry = dlsym(module, symbol);
    if (!entry) fail("it has no entry point " + std::string(symbol));
    // The module is left open, because the returned address is valid only while it stays loaded.
    return entry;
}

}  // namespace cli
