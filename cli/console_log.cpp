/*
 * Forwards each record to the wrapped log first, then offers it to echo, which alone tests the
 * verbose flag, while a failure also replaces the stored explanation whether or not anything is
 * echoed.
 */
#include "cli/console_log.hpp"

#include <QMessageLogContext>

#include <ostream>

#include "cairn/errors.hpp"
#include "remap/grfw_logger.h"

namespace cli {

void ConsoleLog::record(QtMsgType level, const QString& message, const std::source_location& where) {
    m_log.log(level, message, where);
    // Compared by name, since QtInfoMsg is numbered above QtFatalMsg.
    if (level != QtDebugMsg) echo(level, message, where);
}

void ConsoleLog::recordFailure(const QString& heading, const std::exception& failure,
                               const std::source_location& where) {
    m_log.failure(heading, failure, where);
    m_lastFailure = cairn::explain_failure(failure);
    echo(QtCriticalMsg, heading, where);
    // Trimmed first, so that a closing line end gives no empty last record.
    for (const QString& line : QString::fromStdString(cairn::describe_failure(failure)).trimmed().split('\n'))
        echo(QtCriticalMsg, line, where);
}

void ConsoleLog::echo(QtMsgType level, const QString& message, const std::source_location& where) {
    if (!m_verbose) return;
    const QMessageLogContext place(where.file_name(), int(where.line()), where.function_name(), "GRFW");
    m_err << GrfwLogger::formatRecord(level, place, message).toStdString() << '\n';
}

}  // namespace cli
