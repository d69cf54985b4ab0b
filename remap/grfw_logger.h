// The program's one logger, GRFW. Each record carries the place in the sources
// that issued it (unit, function, line) and is written whole, under a lock,
// straight to the log file, so records of the window and of the worker thread
// never mix; every write is checked. Records bypass Qt's message handling on purpose:
// what the log holds depends on the program alone, so Qt's logging rules and
// QT_FATAL_WARNINGS in the environment never drop, add or abort on a record.
#pragma once

#include <QFile>
#include <QMessageLogContext>
#include <QMutex>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <source_location>

#include "remap/remap_log.h"

class GrfwLogger final : public RemapLog {
public:
    // Opens (truncating) the log file; fails with cairn::FileError when it
    // cannot be opened for writing. An empty path keeps no file: records are
    // dropped (the command-line tool without --log). Starts at INFO.
    explicit GrfwLogger(const QString& filePath);
    GrfwLogger(const GrfwLogger&) = delete;
    GrfwLogger& operator=(const GrfwLogger&) = delete;

    // The log file's absolute path; empty when the logger keeps no file.
    const QString& filePath() const { return m_filePath; }

    // Called once, with the system's reason, when a record first cannot be
    // written to the file (the record is dropped and the program carries
    // on). It runs on the thread that logged, under the logger's lock, so it
    // must not log; an empty function stops the calls.
    void onWriteFailure(std::function<void(const QString& reason)> report);

    // Lowers the threshold to DEBUG; there is no way back to INFO.
    void enableDebug() { m_debug = true; }
    bool debugEnabled() const { return m_debug; }

    // One log line in the record layout (without the line end); `place`
    // gives the issuing file, function and line.
    static QString formatRecord(QtMsgType level, const QMessageLogContext& place, const QString& message);

protected:
    void record(QtMsgType level, const QString& message, const std::source_location& where) override;
    // The heading, then the failure's description one CRITICAL record per
    // line, the last record empty.
    void recordFailure(const QString& heading, const std::exception& failure,
                       const std::source_location& where) override;

private:
    void writeLocked(QtMsgType level, const QMessageLogContext& place, const QString& message);

    QFile m_file;
    QString m_filePath;
    QMutex m_mutex;
    std::function<void(const QString&)> m_onWriteFailure;
    bool m_writeFailed = false;
    std::atomic<bool> m_debug{false};
};
