// Runs graftwell-cli as a separate process, as a user's shell would, and
// collects what it printed.
#pragma once

#include <QString>

#include <string>

namespace clitest {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// The whole content of a file, or nothing when it cannot be read.
std::string readText(const QString& path);

// graftwell-cli with `arguments` (already quoted for the shell); its output
// passes through files in `scratch`.
CliRun runCli(const std::string& arguments, const QString& scratch);

}  // namespace clitest
