#include "cli_run.hpp"

#include <sys/wait.h>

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

CliRun runCli(const std::string& arguments, const QString& scratch, const std::string& program) {
    const QString stdoutPath = QDir(scratch).filePath("stdout.txt"), stderrPath = QDir(scratch).filePath("stderr.txt");
    const std::string command =
        "'" + program + "' " + arguments + " >'" + stdoutPath.toStdString() + "' 2>'" + stderrPath.toStdString() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(stdoutPath), readText(stderrPath)};
}

std::pair<int, nlohmann::json> inspectJson(const std::string& path) {
    std::ostringstream out, err;
    const std::vector<std::string_view> args{path, "--json"};
    const int status = cli::inspect(args, out, err);
    return {status, nlohmann::json::parse(out.str())};
}

std::map<std::int64_t, std::string> objectNames(const nlohmann::json& report) {
    std::map<std::int64_t, std::string> names;
    for (const auto& object : report.at("assets").at(0).at("objects"))
        if (object["name"].is_string()) names[object["path_id"]] = object["name"];
    return names;
}

}  // namespace clitest
