/*
 * Checks the log through the text it leaves on disk: the record layout, the debug threshold, the
 * one kept previous log, the choice of folder and the report of failed writes. Most tests run a
 * logger in an inner scope and read its file back once the logger is gone. Loggers made by
 * startLog open with a banner record, while those constructed directly do not, which is why the
 * expected line counts differ. The last test also changes limits of the whole process and puts
 * them back before it checks anything.
 */
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include "app/graftwell.h"
#include "cairn/errors.hpp"
#include "qt_printers.hpp"
#include "remap/log.h"

namespace {

// The last record ends with a newline, so split leaves one empty piece at the end; dropping it
// makes the list size the number of records. A file that cannot be opened gives an empty list,
// which the size checks of the callers then catch.
QStringList logLines(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Its name is too long for the 30-character function field, so a record from here shows that a
// real call site is logged uncut too.
void logFromAVeryLongFunctionNameThatExceedsThirtyCharacters(GrfwLogger& logger) {
    logger.warning(QStringLiteral("long"));
}

}  // namespace

TEST(Log, RecordLayoutPadsEachFieldAndNeverCuts) {
    QMessageLogContext shortContext("/src/x/bkprocessor.cpp", 7, "void BkProcessor::_loadBundles()", "GRFW");
    // The folder, the extension, the return type, the class and the parameters are all left out.
    // The fields are padded to 20, 30 and 4 characters: "bkprocessor" has 11 and gets 9 spaces.
    EXPECT_EQ(GrfwLogger::formatRecord(QtInfoMsg, shortContext, "hello"),
              "INFO       (bkprocessor         :_loadBundles                  :7   ) hello");

    QMessageLogContext longContext("a_unit_name_longer_than_twenty.cpp", 123456,
                                   "int ns::Klass::a_function_name_longer_than_thirty_chars(int)", "GRFW");
    // All three fields overflow here (30, 40 and 6 characters) and push the rest to the right. An
    // empty message still leaves the space after the bracket.
    EXPECT_EQ(GrfwLogger::formatRecord(QtCriticalMsg, longContext, ""),
              "CRITICAL   (a_unit_name_longer_than_twenty:a_function_name_longer_than_thirty_chars:123456) ");
}

TEST(Log, BannerFirstThenRecordsAtThresholdAndDebugOnlyAfterDebugMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("GRFWLog.txt");
    {
        auto logger = startLog(path);
        logger->debug(QStringLiteral("hidden"));
        logger->info(QStringLiteral("info"));
        logFromAVeryLongFunctionNameThatExceedsThirtyCharacters(*logger);
        logger->enableDebug();
        logger->debug(QStringLiteral("shown"));
    }
    const QStringList lines = logLines(path);
    // Four records are the banner, "info", "long" and "shown". The count proves that "hidden" was
    // dropped for good and not held back until debug mode came on.
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("INFO       (graftwell           :startLog                      :"));
    EXPECT_TRUE(lines[0].endsWith(") ----- Graftwell v1.1.4-20200807 -----"));
    EXPECT_TRUE(lines[1].startsWith("INFO       (test_log            :")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(") info"));
    EXPECT_TRUE(lines[2].startsWith(
        "WARNING    (test_log            :logFromAVeryLongFunctionNameThatExceedsThirtyCharacters:"));
    EXPECT_TRUE(lines[3].startsWith("DEBUG      (")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(") shown"));
}

// Each run starts a fresh log and keeps the one run before it, one
// generation only.
TEST(Log, EachRunStartsAFreshLogAndKeepsTheLastRunsBesideIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("GRFWLog.txt"), previous = dir.filePath("GRFWLog.previous.txt");
    // The second run moves the first log aside, and the third puts the second log in its place, so
    // nothing of the first run is left.
    for (const char* run : {"first", "second", "third"}) {
        auto logger = startLog(path);
        logger->info(QStringLiteral("%1 run record").arg(run));
    }
    const QStringList lines = logLines(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("----- Graftwell v1.1.4-20200807 -----"));
    EXPECT_TRUE(lines[1].endsWith(") third run record"));
    const QStringList kept = logLines(previous);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_TRUE(kept[1].endsWith(") second run record"));
    // The full listing shows that no further generation or temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"GRFWLog.previous.txt", "GRFWLog.txt"}));
}

// A folder in the previous log's place cannot be replaced: the run still
// starts its fresh log and says why the last one was not kept.
TEST(Log, APreviousLogThatCannotBeKeptIsAWarningOfTheFreshLog) {
    QTemporaryDir dir;
    const QString path = dir.filePath("GRFWLog.txt");
    // The subfolder keeps the blocking folder from being empty, so it cannot simply be removed or
    // renamed over.
    ASSERT_TRUE(QDir(dir.path()).mkpath("GRFWLog.previous.txt/held"));
    { auto first = startLog(path); }
    { auto second = startLog(path); }
    const QStringList lines = logLines(path);
    // A banner and a warning only: a third line would mean that the first run's banner was still
    // in the file and the log not fresh.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith("----- Graftwell v1.1.4-20200807 -----"));
    EXPECT_TRUE(lines[1].startsWith("WARNING "));
    // The check stops at the colon because the reason after it is the system's own text.
    EXPECT_TRUE(lines[1].contains(") The previous run's log could not be kept as " +
                                  dir.filePath("GRFWLog.previous.txt") + ": "))
        << lines[1].toStdString();
}

TEST(Log, FailureReportIsOneCriticalRecordPerLineEndingWithAnEmptyOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("GRFWLog.txt");
    {
        GrfwLogger logger(path);
        try {
            throw cairn::FormatError("bad data");
        } catch (const std::exception& failure) {
            logger.failure(QStringLiteral("Unhandled Bundle Load Exception:"), failure);
        }
    }
    const QStringList lines = logLines(path);
    // At least the heading, the exception and the closing empty record. The count is left open,
    // and the last record is found from the end.
    ASSERT_GE(lines.size(), 3);
    for (const QString& line : lines) EXPECT_TRUE(line.startsWith("CRITICAL   (test_log")) << line.toStdString();
    EXPECT_TRUE(lines[0].endsWith(") Unhandled Bundle Load Exception:"));
    EXPECT_TRUE(lines[1].endsWith(") FormatError: bad data"));
    EXPECT_TRUE(lines.last().endsWith(") ")) << "the last record's message is empty";
}

TEST(Log, UnwritableLogFileIsFileError) { EXPECT_THROW(GrfwLogger("/nonexistent-dir/GRFWLog.txt"), cairn::FileError); }

// A folder below a regular file can be neither made nor written, whoever
// runs the tests.
TEST(Log, GoesToTheFirstFolderThatCanHoldItAndFailsOnlyWhenNoneCan) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("a file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const QString unwritable = dir.filePath("a file/working folder");
    // Neither level of this path exists yet, so startLog has to make both.
    const QString fallback = dir.filePath("app data/Graftwell");

    {
        auto logger = startLog("GRFWLog.txt", {unwritable, fallback});
        EXPECT_EQ(logger->filePath(), QDir(fallback).filePath("GRFWLog.txt"));
    }
    // Only the banner: moving on to the next folder adds no record of its own.
    EXPECT_EQ(logLines(QDir(fallback).filePath("GRFWLog.txt")).size(), 1);
    {
        // Both folders can hold the log now, so this checks that the order given decides.
        auto logger = startLog("GRFWLog.txt", {dir.path(), fallback});
        EXPECT_EQ(logger->filePath(), dir.filePath("GRFWLog.txt"));
    }
    EXPECT_THROW(startLog("GRFWLog.txt", {unwritable}), cairn::FileError);
}

// A record that cannot be written whole is dropped; the first failure is
// told once, with the system's reason: on a full disk (/dev/full takes no
// byte) and where a size limit lets a record in only in part. The window's
// status bar shows it beside the log's path.
TEST(Log, AFailedWriteIsToldOnceWithTheSystemsReason) {
    if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    QTemporaryDir dir;
    struct Case {
        QString path;
        rlim_t sizeLimit;
        QString reason;
    };
    // A record of the loop takes about 112 bytes: 70 for the padded fields, 41 for the message and
    // the newline. Under the limit of 150 the first fits and the second is cut short at 38 bytes.
    const Case cases[] = {
        {"/dev/full", RLIM_INFINITY, "No space left on device"},
        {dir.filePath("GRFWLog.txt"), 150, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        // The limit holds for the whole process while the records are
        // written, and is lifted again before anything is checked.
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        // Only the soft limit is lowered, and never set above the hard one, which setrlimit would
        // refuse. The hard limit stays as it was, since a process without privileges could not
        // raise it again.
        const rlimit limit{std::min(c.sizeLimit, before.rlim_max), before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets
        // the write fail with an error whose text is the expected reason.
        const auto signalBefore = ::signal(SIGXFSZ, SIG_IGN);
        QStringList told;
        {
            GrfwLogger logger(c.path);
            logger.onWriteFailure([&](const QString& reason) { told << reason; });
            // Several records fail in each case, the lines of the failure report among them, yet
            // `told` must hold a single reason.
            for (int i = 0; i < 3; ++i) logger.info(QStringLiteral("a record of some length, to fill the file"));
            logger.failure(QStringLiteral("and a failure:"), cairn::FileError("lost"));
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, signalBefore);
        EXPECT_EQ(told, QStringList{c.reason});
    }

    // Declared outside the block so that the logger outlives the window that uses it.
    GrfwLogger windowLogger("/dev/full");
    {
        Graftwell window{*qApp, windowLogger};
        windowLogger.info(QStringLiteral("lost"));
        // Lets the window handle pending events before its label is read.
        QCoreApplication::processEvents();
        const auto* label = window.findChild<QLabel*>("label_logPath");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(),
                  "Log: /dev/full cannot be written (No space left on device); later records are missing");
    }
    windowLogger.info(QStringLiteral("after the window"));  // told to no one
}
