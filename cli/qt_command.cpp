/*
 * Bridges the subcommand's plain words and streams to Qt: it makes the words Qt strings, trims the
 * parser's help and opens the log.
 */
#include "cli/qt_command.hpp"

#include <ostream>
#include <string>

#include "cli/command.hpp"

namespace cli {

QtArguments::QtArguments(std::span<const std::string_view> args) {
    // Qt allows one application object at a time, so an existing one is kept.
    if (!QCoreApplication::instance()) m_app.emplace(m_argc, m_argv);
    for (std::string_view arg : args) m_words << QString::fromUtf8(arg.data(), int(arg.size()));
}

QString helpWithoutUsageLine(const QCommandLineParser& parser) {
    const QString help = parser.helpText();
    return help.mid(help.indexOf('\n') + 1);
}

std::unique_ptr<GrfwLogger> openCommandLog(const QString& path, std::ostream& err) {
    std::unique_ptr<GrfwLogger> logger;
    try {
        logger = std::make_unique<GrfwLogger>(path);
    } catch (const std::exception& failure) {
        throw UsageError(failure.what());
    }
    // The callback holds `err` by reference, so the stream must outlive the logger.
    logger->onWriteFailure([&err, shown = path.toStdString()](const QString& reason) {
        err << "The log '" << shown << "' cannot be written: " << reason.toStdString()
            << "; the records after this one are missing from it.\n";
    });
    return logger;
}

}  // namespace cli
