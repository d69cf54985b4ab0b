#include "cli/program.hpp"

#include <exception>

#include "cairn/errors.hpp"
#include "cairn/resources.hpp"
#include "cli/command.hpp"

namespace cli {

const CommandText* find_command_text(std::string_view name) {
    for (const CommandText& command : kCommandTexts)
        if (command.name == name) return &command;
    return nullptr;
}

void print_usage_line(std::ostream& out, const CommandText& command) {
    out << "Usage: graftwell-cli " << command.name << ' ' << command.arguments << '\n';
}

int run_explained(const CommandText& command, CommandFunction run, const Invocation& call) {
    try {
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
    return (cairn::executable_directory() / GRAFTWELL_MODULE_DIR_FROM_BIN).lexically_normal();
}

}  // namespace cli
