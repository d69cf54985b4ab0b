// The window's load worker: runs loads in the thread it lives in and reports
// each one through queued signals.
#pragma once

#include <QObject>
#include <QString>

#include <stop_token>

#include "remap/load.h"

class RemapLog;

// Reports progress texts, then one result per load.
class BkProcessor : public QObject {
    Q_OBJECT

public:
    // Each load gives up, reporting no result, once a stop is requested
    // through `stop` (from any thread).
    explicit BkProcessor(RemapLog& log, std::stop_token stop = {}, QObject* parent = nullptr);

signals:
    void BkUpdate(const QString& text);
    void BundleLoadDone(const LoadResult& result);

public slots:
    void loadBundles(const LoadRequest& request);

private:
    RemapLog& m_log;
    std::stop_token m_stop;
};
