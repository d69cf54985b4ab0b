#include "remap/grfw_logger.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>

#include "cairn/errors.hpp"
#include "cairn/safe_file.hpp"

namespace {

const char* levelName(QtMsgType level) {
    switch (level) {
    case QtDebugMsg: return "DEBUG";
    case QtInfoMsg: return "INFO";
    case QtWarningMsg: return "WARNING";
    case QtCriticalMsg: return "CRITICAL";
    case QtFatalMsg: return "CRITICAL";
    }
    return "INFO";
}

// "void Graftwell::startBundleLoad()" -> "startBundleLoad": the name before
// the parameter list, without return type, class or namespace.
QString bareFunctionName(const char* signature) {
    QString text = QString::fromUtf8(signature ? signature : "");
    // Clang names an unnamed namespace "(anonymous namespace)", whose
    // parenthesis would be taken for the parameter list.
    text.remove(QLatin1String("(anonymous namespace)"));
    const int paren = text.indexOf('(');
    if (paren >= 0) text.truncate(paren);
    const int space = text.lastIndexOf(' ');
    if (space >= 0) text = text.mid(space + 1);
    const int scope = text.lastIndexOf("::");
    if (scope >= 0) text = text.mid(scope + 2);
    return text;
}

}  // namespace

GrfwLogger::GrfwLogger(const QString& filePath)
    : m_file(filePath), m_filePath(filePath.isEmpty() ? QString() : QFileInfo(filePath).absoluteFilePath()) {
    // Unbuffered: the records are written to the file's descriptor itself.
    if (!filePath.isEmpty() &&
        !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text | QIODevice::Unbuffered))
        throw cairn::FileError("Cannot open log file '" + filePath.toStdString() +
                               "': " + m_file.errorString().toStdString());
}

QString GrfwLogger::formatRecord(QtMsgType level, const QMessageLogContext& place, const QString& message) {
    const QString unit = QFileInfo(QString::fromUtf8(place.file ? place.file : "")).completeBaseName();
    return QStringLiteral("%1 (%2:%3:%4) %5")
        .arg(QString::fromLatin1(levelName(level)).leftJustified(10), unit.leftJustified(20),
             bareFunctionName(place.function).leftJustified(30), QString::number(place.line).leftJustified(4), message);
}

namespace {

QMessageLogContext placeOf(const std::source_location& where) {
    return QMessageLogContext(where.file_name(), int(where.line()), where.function_name(), "GRFW");
}

}  // namespace

void GrfwLogger::record(QtMsgType level, const QString& message, const std::source_location& where) {
    if (level == QtDebugMsg && !m_debug) return;
    QMutexLocker lock(&m_mutex);
    writeLocked(level, placeOf(where), message);
}

void GrfwLogger::recordFailure(const QString& heading, const std::exception& failure,
                               const std::source_location& where) {
    const QMessageLogContext place = placeOf(where);
    QMutexLocker lock(&m_mutex);
    writeLocked(QtCriticalMsg, place, heading);
    // The description ends with a line end, so splitting leaves a last,
    // empty record, which marks the end of the report.
    for (const QString& descriptionLine : QString::fromStdString(cairn::describe_failure(failure)).split('\n'))
        writeLocked(QtCriticalMsg, place, descriptionLine);
}

void GrfwLogger::onWriteFailure(std::function<void(const QString& reason)> report) {
    QMutexLocker lock(&m_mutex);
    m_onWriteFailure = std::move(report);
}

void GrfwLogger::writeLocked(QtMsgType level, const QMessageLogContext& place, const QString& message) {
    if (!m_file.isOpen()) return;
    const QByteArray line = (formatRecord(level, place, message) + '\n').toUtf8();
    // Written past QFile, which loses the system's reason when a write takes
    // only part of a record.
    const int error = cairn::write_fully(
        m_file.handle(), {reinterpret_cast<const std::uint8_t*>(line.constData()), std::size_t(line.size())});
    if (error == 0) return;
    // The record is dropped and the program carries on; the first failure
    // is told, so that the user knows the log is incomplete.
    if (m_writeFailed) return;
    m_writeFailed = true;
    if (m_onWriteFailure) m_onWriteFailure(QString::fromLocal8Bit(std::strerror(error)));
}
