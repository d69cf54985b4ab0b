// The program's one logger, GRFW. Records go through Qt's message logging
// (which captures file, function and line of each call site) to a handler
// that writes them, one whole line each under a lock, to the log file and
// flushes at once.
#pragma once

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>

#include <exception>

class GrfwLogger {
public:
    // Opens (truncating) the log file; fails with cairn::FileError when it
    // cannot be opened for writing. An empty path keeps no file: records are
    // dropped (the command-line tool without --log). Starts at INFO.
    // Installs the message handler; only one logger may exist at a time.
    explicit GrfwLogger(const QString& filePath);
    ~GrfwLogger();
    GrfwLogger(const GrfwLogger&) = delete;
    GrfwLogger& operator=(const GrfwLogger&) = delete;

    const QLoggingCategory& category() const { return category_; }
    // Lowers the threshold to DEBUG; there is no way back to INFO.
    void enableDebug() { category_.setEnabled(QtDebugMsg, true); }

    // Also shows the message of every CRITICAL record on standard error (the
    // command-line tool explains its failures there).
    void echoCriticalToStandardError() { echoCritical_ = true; }

    // Writes a failure report: the heading record, then the failure's
    // description one CRITICAL record per line, the last record empty.
    // The call site's place is the caller's, passed through the macro.
    void logFailure(const char* file, int line, const char* function, const QString& heading,
                    const std::exception& failure);

    // One log line in the record layout (without the line end).
    static QString formatRecord(QtMsgType level, const QMessageLogContext& context, const QString& message);

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void write(QtMsgType level, const QMessageLogContext& context, const QString& message);
    void writeLocked(QtMsgType level, const QMessageLogContext& context, const QString& message);

    QLoggingCategory category_;
    QFile file_;
    QMutex mutex_;
    QtMessageHandler previous_ = nullptr;
    bool echoCritical_ = false;
};

#define GRFW_LOG_AT(logger, Level, method, text)                                                                     \
    do {                                                                                                             \
        const QLoggingCategory& grfw_category = (logger).category();                                                 \
        if (grfw_category.is##Level##Enabled())                                                                      \
            QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, grfw_category.categoryName()) \
                .method(grfw_category, "%s", qUtf8Printable(text));                                                  \
    } while (0)

#define GRFW_DEBUG(logger, text) GRFW_LOG_AT(logger, Debug, debug, text)
#define GRFW_INFO(logger, text) GRFW_LOG_AT(logger, Info, info, text)
#define GRFW_WARNING(logger, text) GRFW_LOG_AT(logger, Warning, warning, text)
#define GRFW_CRITICAL(logger, text) GRFW_LOG_AT(logger, Critical, critical, text)
#define GRFW_FAILURE(logger, heading, failure) \
    (logger).logFailure(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, heading, failure)
