// Runs graftwell-cli as a separate process, as a user's shell would, and
// collects what it printed.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace clitest {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// The whole content of a file, or nothing when it cannot be read.
std::string readText(const QString& path);

// graftwell-cli (or another copy of it, `program`) with `arguments` (already
// quoted for the shell); its output passes through files in `scratch`.
CliRun runCli(const std::string& arguments, const QString& scratch, const std::string& program = GRAFTWELL_CLI);
// The same, run from the folder `workingDirectory`.
CliRun runCliIn(const QString& workingDirectory, const std::string& arguments, const QString& scratch);

// graftwell-cli with `arguments` (one word each, no shell) in a child process
// whose files may grow to `fileSizeLimit` bytes, with SIGXFSZ ignored: a
// write past the limit fails with "File too large", as one on a full disk
// fails with "No space left on device". Standard output is dropped, so the
// limit holds for the program's own files only.
CliRun runCliWithFileSizeLimit(const std::vector<std::string>& arguments, long fileSizeLimit);

// graftwell-cli inspect's report of a bundle as JSON, run in-process, and its
// exit status.
std::pair<int, nlohmann::json> inspectJson(const std::string& path);

// The named objects of an inspect report's first asset file, by path ID.
std::map<std::int64_t, std::string> objectNames(const nlohmann::json& report);

}  // namespace clitest
