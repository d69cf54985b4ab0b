// Runs the window's loads, one at a time, in a worker thread of its own: it
// owns the thread, the worker that lives in it and the request to stop, and
// knows whether a load is running. Requests go to the worker and results
// come back through queued signals, so the two threads share no state but
// what the signals carry.
#pragma once

#include <QObject>

#include <memory>
#include <stop_token>

#include "remap/bk_processor.h"

class QThread;
class RemapLog;

class LoadController : public QObject {
    Q_OBJECT

public:
    // Starts the worker thread; the worker writes its records to `log`.
    explicit LoadController(RemapLog& log, QObject* parent = nullptr);
    // Stops as stop() does.
    ~LoadController() override;

    // Starts a load of `request`; false, and nothing started, while another
    // load runs.
    bool start(const LoadRequest& request);
    // Whether a load has been started and its result has not come yet.
    bool running() const { return m_running; }
    // The inputs of the load started last.
    const LoadRequest& request() const { return m_request; }
    // Asks a running load to give up at its next read (it then reports no
    // result) and ends the worker thread; returns once the thread has ended.
    void stop();
    // The worker, which lives in the worker thread.
    BkProcessor& worker() const { return *m_worker; }

signals:
    // Asks the worker for one load.
    void StartBundleLoad(const LoadRequest& request);
    // Each progress text of the running load.
    void progressed(const QString& text);
    // The result of the load started last; running() is false by then.
    void finished(const LoadResult& result);

private:
    void finish(const LoadResult& result);

    // A child of the controller.
    QThread* m_thread;
    // Shared with the worker and the inventories of its loads, which may
    // outlive the controller.
    std::stop_source m_stop;
    // Lives in m_thread; deleted after the thread has ended.
    std::unique_ptr<BkProcessor> m_worker;
    LoadRequest m_request;
    bool m_running = false;
};
