// What every subcommand of graftwell-cli shares: the failure it raises for
// arguments it cannot use.
#pragma once

#include <stdexcept>

namespace cli {

// Arguments a subcommand cannot use; the program shows the subcommand's
// usage with the message and exits with status 64 (EX_USAGE).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace cli
