#include "app/recent_jobs.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {

constexpr char RecentJobsKey[] = "jobs/recent";

// A settings file keeps a list of one as a plain text: read as texts, either
// is a list.
QStringList storedJobs(const QSettings& settings) {
    return settings.value(QLatin1String(RecentJobsKey)).toStringList();
}

// The same job however its path was written.
QString sameJobPath(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

QStringList withoutJob(QStringList jobs, const QString& path) {
    const QString job = sameJobPath(path);
    jobs.erase(
        std::remove_if(jobs.begin(), jobs.end(), [&job](const QString& listed) { return sameJobPath(listed) == job; }),
        jobs.end());
    return jobs;
}

}  // namespace

QStringList recentJobs(const QSettings& settings) {
    QStringList jobs = storedJobs(settings);
    jobs.removeAll(QString());
    return jobs.mid(0, RecentJobCount);
}

void rememberRecentJob(QSettings& settings, const QString& path) {
    QStringList jobs = withoutJob(recentJobs(settings), path);
    jobs.prepend(sameJobPath(path));
    settings.setValue(QLatin1String(RecentJobsKey), QVariant(jobs.mid(0, RecentJobCount)));
}

void forgetRecentJob(QSettings& settings, const QString& path) {
    settings.setValue(QLatin1String(RecentJobsKey), QVariant(withoutJob(recentJobs(settings), path)));
}
