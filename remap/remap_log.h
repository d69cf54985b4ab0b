// Where the remap engine sends its log records. The load and the remap rules
// write through this interface only, so they can run against a recording
// sink in tests; in the program the GRFW logger is the sink and writes each
// record with the place in the sources that issued it.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <exception>
#include <source_location>

class RemapLog {
public:
    virtual ~RemapLog() = default;

    void debug(const QString& message, std::source_location where = std::source_location::current()) {
        record(QtDebugMsg, message, where);
    }
    void info(const QString& message, std::source_location where = std::source_location::current()) {
        record(QtInfoMsg, message, where);
    }
    void warning(const QString& message, std::source_location where = std::source_location::current()) {
        record(QtWarningMsg, message, where);
    }
    void critical(const QString& message, std::source_location where = std::source_location::current()) {
        record(QtCriticalMsg, message, where);
    }
    // A record of `level`, for sinks that pass records on.
    void log(QtMsgType level, const QString& message, std::source_location where = std::source_location::current()) {
        record(level, message, where);
    }
    // A failure report: the heading record, then the failure's description.
    void failure(const QString& heading, const std::exception& failure,
                 std::source_location where = std::source_location::current()) {
        recordFailure(heading, failure, where);
    }

protected:
    virtual void record(QtMsgType level, const QString& message, const std::source_location& where) = 0;
    virtual void recordFailure(const QString& heading, const std::exception& failure,
                               const std::source_location& where) = 0;
};

// Forwards every record to another log and keeps the text of each WARNING
// record, for the user to see after the load (or after a change by hand).
class WarningRecorder final : public RemapLog {
public:
    WarningRecorder(RemapLog& sink, QStringList& warnings) : m_sink(sink), m_warnings(warnings) {}

protected:
    void record(QtMsgType level, const QString& message, const std::source_location& where) override {
        switch (level) {
        case QtDebugMsg: m_sink.debug(message, where); return;
        case QtInfoMsg: m_sink.info(message, where); return;
        case QtWarningMsg:
            m_warnings << message;
            m_sink.warning(message, where);
            return;
        case QtCriticalMsg:
        case QtFatalMsg: m_sink.critical(message, where); return;
        }
    }
    void recordFailure(const QString& heading, const std::exception& failure,
                       const std::source_location& where) override {
        m_sink.failure(heading, failure, where);
    }

private:
    RemapLog& m_sink;
    QStringList& m_warnings;
};
