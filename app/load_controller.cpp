/*
 * Hands one load at a time to a worker in a second thread. finish clears m_running before it
 * passes the result on, so a slot on finished can start the next load.
 */
#include "app/load_controller.h"

#include <QThread>

LoadController::LoadController(RemapLog& log, QObject* parent)
    : QObject(parent), m_thread(new QThread(this)), m_worker(std::make_unique<BkProcessor>(log, m_stop.get_token())) {
    m_worker->moveToThread(m_thread);
    // The worker lives in its own thread, so both directions are queued.
    connect(this, &LoadController::StartBundleLoad, m_worker.get(), &BkProcessor::loadBundles);
    connect(m_worker.get(), &BkProcessor::BkUpdate, this, &LoadController::progressed);
    connect(m_worker.get(), &BkProcessor::BundleLoadDone, this, &LoadController::finish);
    m_thread->start();
}

LoadController::~LoadController() { stop(); }

bool LoadController::start(const LoadRequest& request) {
    if (m_running) return false;
    m_request = request;
    m_running = true;
    emit StartBundleLoad(m_request);
    return true;
}

void LoadController::finish(const LoadResult& result) {
    m_running = false;
    emit finished(result);
}

void LoadController::stop() {
    // Lets the destructor run after an explicit stop.
    if (m_thread->isFinished()) return;
    m_stop.request_stop();
    // quit takes effect only when the running load returns to the event loop, hence the stop
    // request first.
    m_thread->quit();
    m_thread->wait();
}
