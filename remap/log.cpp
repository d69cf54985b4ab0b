/*
 * Receives Qt's log messages and writes those of the GRFW category to a file, handing others to
 * the handler installed before. Qt calls a plain function, so handle finds the logger through
 * activeLogger, which the constructor sets and the destructor clears. Ordinary records pass
 * through write and failure reports through logFailure; both take the mutex and then call
 * writeLocked, which formats the line.
 */
#include "remap/log.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <cstdio>

#include "cairn/errors.hpp"

namespace {

GrfwLogger* activeLogger = nullptr;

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
    // Qt leaves the function name null when message contexts are compiled out, as in release
    // builds by default; the name then comes out empty.
    QString text = QString::fromUtf8(signature ? signature : "");
    // Clang names an unnamed namespace "(anonymous namespace)", whose
    // parenthesis would be taken for the parameter list.
    text.remove(QLatin1String("(anonymous namespace)"));
    // The parameter list goes first, because its types can hold spaces and "::" that the later
    // searches from the end would hit.
    const int paren = text.indexOf('(');
    if (paren >= 0) text.truncate(paren);
    const int space = text.lastIndexOf(' ');
    if (space >= 0) text = text.mid(space + 1);
    const int scope = text.lastIndexOf("::");
    if (scope >= 0) text = text.mid(scope + 2);
    return text;
}

}  // namespace

GrfwLogger::GrfwLogger(const QString& filePath) : category_("GRFW", QtInfoMsg), file_(filePath) {
    if (!filePath.isEmpty() && !file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw cairn::FileError("Cannot open log file '" + filePath.toStdString() +
                               "': " + file_.errorString().toStdString());
    // Set before the handler is installed, so that the first message already finds its logger.
    activeLogger = this;
    previous_ = qInstallMessageHandler(&GrfwLogger::handle);
}

GrfwLogger::~GrfwLogger() {
    qInstallMessageHandler(previous_);
    activeLogger = nullptr;
}

QString GrfwLogger::formatRecord(QtMsgType level, const QMessageLogContext& context, const QString& message) {
    const QString unit = QFileInfo(QString::fromUtf8(context.file ? context.file : "")).completeBaseName();
    // Negative widths pad on the right and do not cut: "INFO" gets six spaces, a 25-character unit
    // stays whole. The message is filled in last, so a "%1" inside it is not taken for a place to
    // fill.
    return QStringLiteral("%1 (%2:%3:%4) %5")
        .arg(QString::fromLatin1(levelName(level)), -10)
        .arg(unit, -20)
        .arg(bareFunctionName(context.function), -30)
        .arg(QString::number(context.line), -4)
        .arg(message);
}

void GrfwLogger::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    GrfwLogger* logger = activeLogger;
    if (logger && context.category && qstrcmp(context.category, logger->category_.categoryName()) == 0) {
        logger->write(type, context, message);
    } else if (logger && logger->previous_) {
        logger->previous_(type, context, message);
    }
}

void GrfwLogger::write(QtMsgType level, const QMessageLogContext& context, const QString& message) {
    QMutexLocker lock(&mutex_);
    writeLocked(level, context, message);
    if (file_.isOpen()) file_.flush();
}

void GrfwLogger::writeLocked(QtMsgType level, const QMessageLogContext& context, const QString& message) {
    if (echoCritical_ && level == QtCriticalMsg) std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    // A record that cannot be written is dropped; the program carries on.
    if (file_.isOpen()) file_.write((formatRecord(level, context, message) + '\n').toUtf8());
}

void GrfwLogger::logFailure(const char* file, int line, const char* function, const QString& heading,
                            const std::exception& failure) {
    // Reports do not pass through the logging macros, so the category's threshold is checked here.
    if (!category_.isCriticalEnabled()) return;
    const QMessageLogContext context(file, line, function, category_.categoryName());
    // One lock spans the whole report, so records of other threads cannot fall between its lines.
    // The mutex is not recursive: calling write from here would deadlock, hence writeLocked.
    QMutexLocker lock(&mutex_);
    auto record = [&](const QString& message) { writeLocked(QtCriticalMsg, context, message); };
    record(heading);
    // The description ends with a line end, so splitting leaves a last,
    // empty record, which marks the end of the report.
    for (const QString& descriptionLine : QString::fromStdString(cairn::describe_failure(failure)).split('\n'))
        record(descriptionLine);
    if (file_.isOpen()) file_.flush();
}
