/*
 * Checks the program's log file: the layout of a record, which levels are kept, how an exception
 * is reported and what happens when the file cannot be written. Most tests write through a
 * GrfwLogger in an inner scope, let it be destroyed and then read the file back with logLines. The
 * write failure test also changes the file size limit and a signal handler of the whole process,
 * so both are restored before it checks anything.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include "cairn/errors.hpp"
#include "engine_fixtures.hpp"
#include "qt_printers.hpp"
#include "remap/grfw_logger.h"

using engine_tests::logLines;

namespace {

// The record names the function that calls the logger, so this name itself is the test data,
// longer than the 30-character column.
void logFromAVeryLongFunctionNameThatExceedsThirtyCharacters(GrfwLogger& logger) {
    logger.warning(QStringLiteral("long"));
}

}  // namespace

TEST(Log, RecordLayoutPadsEachFieldAndNeverCuts) {
    QMessageLogContext shortContext("/src/x/bkprocessor.cpp", 7, "void BkProcessor::_loadBundles()", "GRFW");
    // Directory and extension are dropped from the file, and return type, class and arguments from
    // the function. Widths are 10 for the level, 20 for the unit, 30 for the function and 4 for
    // the line: "7" is followed by three spaces.
    EXPECT_EQ(GrfwLogger::formatRecord(QtInfoMsg, shortContext, "hello"),
              "INFO       (bkprocessor         :_loadBundles                  :7   ) hello");

    QMessageLogContext longContext("a_unit_name_longer_than_twenty.cpp", 123456,
                                   "int ns::Klass::a_function_name_longer_than_thirty_chars(int)", "GRFW");
    // Fields beyond their width push the rest to the right. An empty message still leaves the
    // space after the bracket.
    EXPECT_EQ(GrfwLogger::formatRecord(QtCriticalMsg, longContext, ""),
              "CRITICAL   (a_unit_name_longer_than_twenty:a_function_name_longer_than_thirty_chars:123456) ");
}

TEST(Log, RecordsAtThresholdAndDebugOnlyAfterDebugMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("GRFWLog.txt");
    {
        GrfwLogger logger(path);
        logger.debug(QStringLiteral("hidden"));
        logger.info(QStringLiteral("info"));
        logFromAVeryLongFunctionNameThatExceedsThirtyCharacters(logger);
        logger.enableDebug();
        logger.debug(QStringLiteral("shown"));
    }
    const QStringList lines = logLines(path);
    // Three lines for four calls: the first debug record is dropped for good, not held back until
    // enableDebug.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("INFO       (test_grfw_logger    :")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(") info"));
    EXPECT_TRUE(lines[1].startsWith(
        "WARNING    (test_grfw_logger    :logFromAVeryLongFunctionNameThatExceedsThirtyCharacters:"));
    EXPECT_TRUE(lines[2].startsWith("DEBUG      (")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(") shown"));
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
    // At least the heading, the description and the empty closing record; the description may take
    // more lines.
    ASSERT_GE(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith("CRITICAL   (test_grfw_logger")) << line.toStdString();
    EXPECT_TRUE(lines[0].endsWith(") Unhandled Bundle Load Exception:"));
    EXPECT_TRUE(lines[1].endsWith(") FormatError: bad data"));
    EXPECT_TRUE(lines.last().endsWith(") ")) << "the last record's message is empty";
}

// The missing directory is not created, and the failure shows at construction, before any record
// is logged.
TEST(Log, UnwritableLogFileIsFileError) { EXPECT_THROW(GrfwLogger("/nonexistent-dir/GRFWLog.txt"), cairn::FileError); }

// A record that cannot be written whole is dropped; the first failure is
// told once, with the system's reason: on a full disk (/dev/full takes no
// byte) and where a size limit lets a record in only in part.
TEST(Log, AFailedWriteIsToldOnceWithTheSystemsReason) {
    if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    QTemporaryDir dir;
    struct Case {
        QString path;
        rlim_t sizeLimit;
        QString reason;
    };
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
        // A soft limit may not exceed the hard one, or setrlimit would refuse it. RLIM_INFINITY
        // therefore becomes the hard limit.
        const rlimit limit{std::min(c.sizeLimit, before.rlim_max), before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Without this the signal would end the process at the first write beyond the limit.
        const auto signalBefore = ::signal(SIGXFSZ, SIG_IGN);
        QStringList told;
        {
            // Created and destroyed while the limit holds, so that anything written on closing
            // falls under it too.
            GrfwLogger logger(c.path);
            logger.onWriteFailure([&](const QString& reason) { told << reason; });
            // A record here takes about 112 bytes, so under the limit of 150 the first fits and
            // the second is cut off partway.
            for (int i = 0; i < 3; ++i) logger.info(QStringLiteral("a record of some length, to fill the file"));
            logger.failure(QStringLiteral("and a failure:"), cairn::FileError("lost"));
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, signalBefore);
        // One entry, although several records fail in either case, the failure report among them.
        EXPECT_EQ(told, QStringList{c.reason});
    }
}
