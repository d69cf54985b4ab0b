// The jobs opened or saved last, newest first, kept in the settings so that
// the File menu's Open Recent lists them in the next run too.
#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// How many jobs Open Recent lists.
inline constexpr int RecentJobCount = 8;

// The recent jobs kept in `settings`, newest first; at most RecentJobCount.
QStringList recentJobs(const QSettings& settings);
// Puts `path` first among the recent jobs in `settings` (once, however often
// it was opened before), dropping the oldest beyond RecentJobCount.
void rememberRecentJob(QSettings& settings, const QString& path);
// Takes `path` out of the recent jobs in `settings`: one that can no longer
// be opened.
void forgetRecentJob(QSettings& settings, const QString& path);
