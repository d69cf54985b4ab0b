#include "cli_run.hpp"

#include <sys/wait.h>

#include <QDir>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace clitest {

std::string readText(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CliRun runCli(const std::string& arguments, const QString& scratch) {
    const QString stdoutPath = QDir(scratch).filePath("stdout.txt"), stderrPath = QDir(scratch).filePath("stderr.txt");
    const std::string command = std::string(GRAFTWELL_CLI) + " " + arguments + " >'" + stdoutPath.toStdString() +
                                "' 2>'" + stderrPath.toStdString() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(stdoutPath), readText(stderrPath)};
}

}  // namespace clitest
