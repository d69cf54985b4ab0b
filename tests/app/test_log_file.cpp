// The program's log file: where it goes, the banner it starts with, the
// previous run's log kept beside it, and the window's word when it cannot be
// written.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/graftwell.h"
#include "cairn/errors.hpp"
#include "remap/engine_fixtures.hpp"
#include "remap/qt_printers.hpp"
#include "remap/grfw_logger.h"

using engine_tests::logLines;

TEST(LogFile, StartsWithTheBannerAtInfo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("GRFWLog.txt");
    {
        auto logger = startLog(path);
        logger->debug(QStringLiteral("hidden"));
        logger->info(QStringLiteral("info"));
    }
    const QStringList lines = logLines(path);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("INFO       (graftwell           :startLog                      :"));
    EXPECT_TRUE(lines[0].endsWith(") ----- Graftwell v1.1.4-20200807 -----"));
    EXPECT_TRUE(lines[1].startsWith("INFO       (test_log_file       :")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(") info"));
}

// Each run starts a fresh log and keeps the one run before it, one
// generation only.
TEST(LogFile, EachRunStartsAFreshLogAndKeepsTheLastRunsBesideIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("GRFWLog.txt"), previous = dir.filePath("GRFWLog.previous.txt");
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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"GRFWLog.previous.txt", "GRFWLog.txt"}));
}

// A folder in the previous log's place cannot be replaced: the run still
// starts its fresh log and says why the last one was not kept.
TEST(LogFile, APreviousLogThatCannotBeKeptIsAWarningOfTheFreshLog) {
    QTemporaryDir dir;
    const QString path = dir.filePath("GRFWLog.txt");
    ASSERT_TRUE(QDir(dir.path()).mkpath("GRFWLog.previous.txt/held"));
    { auto first = startLog(path); }
    { auto second = startLog(path); }
    const QStringList lines = logLines(path);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith("----- Graftwell v1.1.4-20200807 -----"));
    EXPECT_TRUE(lines[1].startsWith("WARNING "));
    EXPECT_TRUE(lines[1].contains(") The previous run's log could not be kept as " +
                                  dir.filePath("GRFWLog.previous.txt") + ": "))
        << lines[1].toStdString();
}

// A folder below a regular file can be neither made nor written, whoever
// runs the tests.
TEST(LogFile, GoesToTheFirstFolderThatCanHoldItAndFailsOnlyWhenNoneCan) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("a file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const QString unwritable = dir.filePath("a file/working folder");
    const QString fallback = dir.filePath("app data/Graftwell");

    {
        auto logger = startLog("GRFWLog.txt", {unwritable, fallback});
        EXPECT_EQ(logger->filePath(), QDir(fallback).filePath("GRFWLog.txt"));
    }
    EXPECT_EQ(logLines(QDir(fallback).filePath("GRFWLog.txt")).size(), 1);
    {
        auto logger = startLog("GRFWLog.txt", {dir.path(), fallback});
        EXPECT_EQ(logger->filePath(), dir.filePath("GRFWLog.txt"));
    }
    EXPECT_THROW(startLog("GRFWLog.txt", {unwritable}), cairn::FileError);
}

// A full disk (here /dev/full, which takes no byte) drops the records; the
// window's status bar tells the first failure beside the log's path.
TEST(LogFile, TheWindowTellsAFailedWriteInTheStatusBar) {
    if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    GrfwLogger windowLogger("/dev/full");
    {
        Graftwell window{*qApp, windowLogger};
        windowLogger.info(QStringLiteral("lost"));
        QCoreApplication::processEvents();
        const auto* label = window.findChild<QLabel*>("label_logPath");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(),
                  "Log: /dev/full cannot be written (No space left on device); later records are missing");
    }
    windowLogger.info(QStringLiteral("after the window"));  // told to no one
}
