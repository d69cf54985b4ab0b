// What every subcommand of graftwell-cli shares: its entry signature and the
// failure it raises for arguments it cannot use.
#pragma once

#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string_view>

namespace cli {

// Arguments a subcommand cannot use; the program shows the subcommand's
// usage with the message and exits with status 64 (EX_USAGE).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A subcommand: its arguments (after its name) and where its report and its
// complaints go. Returns the exit status; failures of the reader propagate.
using CommandFunction = int (*)(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace cli
