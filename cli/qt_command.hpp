// What the subcommands built on the remap engine share: an application
// object for Qt's argument parser, their words as Qt's texts, their help
// without Qt's usage line, and the log file of --log.
#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "remap/grfw_logger.h"

namespace cli {

// The words after the subcommand, as Qt's texts; while it lives, Qt's
// argument parser has the application object it names the program from
// (the tool has none of its own).
class QtArguments {
public:
    explicit QtArguments(std::span<const std::string_view> args);
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    const QStringList& words() const { return m_words; }

private:
    int m_argc = 1;
    char m_name[14] = "graftwell-cli";
    char* m_argv[2] = {m_name, nullptr};
    std::optional<QCoreApplication> m_app;
    QStringList m_words;
};

// Qt's help text without its first line, whose usage line names the program
// alone; the program shows the subcommand's own usage line above it.
QString helpWithoutUsageLine(const QCommandLineParser& parser);

// The program's log, written to `path` (none kept when it is empty); a
// record that cannot be written is said once on `err`. UsageError when the
// file cannot be opened.
std::unique_ptr<GrfwLogger> openCommandLog(const QString& path, std::ostream& err);

}  // namespace cli
