/*
 * Commands are started in one of three ways: through the shell with output redirected to files,
 * through fork and exec with standard error on a pipe, or by a direct call inside the test
 * process. The first two reduce the result to a CliRun, in which status -1 means that there was no
 * normal exit.
 */
#include "cli_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "cli/inspect.hpp"

namespace clitest {

std::string readText(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// Runs the shell command `command` with its output going through files in
// `scratch`.
CliRun runShell(const std::string& shellCommand, const QString& scratch) {
    const QString stdoutPath = QDir(scratch).filePath("stdout.txt"), stderrPath = QDir(scratch).filePath("stderr.txt");
    // The redirections are appended at the end, so in a chain such as `cd ... && program` they
    // apply to the last command only.
    const std::string command =
        shellCommand + " >'" + stdoutPath.toStdString() + "' 2>'" + stderrPath.toStdString() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(stdoutPath), readText(stderrPath)};
}

}  // namespace

CliRun runCli(const std::string& arguments, const QString& scratch, const std::string& program) {
    return runShell("'" + program + "' " + arguments, scratch);
}

CliRun runCliIn(const QString& workingDirectory, const std::string& arguments, const QString& scratch) {
    // `scratch` has to be an absolute path, because the shell opens the redirected files after the
    // cd.
    return runShell("cd '" + workingDirectory.toStdString() + "' && '" GRAFTWELL_CLI "' " + arguments, scratch);
}

CliRun runCliWithFileSizeLimit(const std::vector<std::string>& arguments, long fileSizeLimit) {
    int errPipe[2];
    if (::pipe(errPipe) != 0) return {-1, {}, "no pipe"};
    // The array borrows the characters of `arguments`, which outlive the exec, and ends with the
    // null pointer that execv requires.
    std::vector<char*> argv{const_cast<char*>(GRAFTWELL_CLI)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(errPipe[0]);
        // The limit is set in the child, so the test process keeps its own; both it and the
        // ignored signal survive the exec.
        const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    // The pipe is drained before waitpid, since a child blocked on a full pipe would never exit.
    // End of file arrives only because the parent has closed its own write end.
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, std::size_t(n));
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, err};
}

std::pair<int, nlohmann::json> inspectJson(const std::string& path) {
    std::ostringstream out, err;
    const std::vector<std::string_view> args{path, "--json"};
    const int status = cli::inspect(args, out, err);
    // Output that is not JSON makes parse throw, so such a run never returns its status.
    return {status, nlohmann::json::parse(out.str())};
}

std::map<std::int64_t, std::string> objectNames(const nlohmann::json& report) {
    std::map<std::int64_t, std::string> names;
    for (const auto& object : report.at("assets").at(0).at("objects"))
        if (object["name"].is_string()) names[object["path_id"]] = object["name"];
    return names;
}

}  // namespace clitest
