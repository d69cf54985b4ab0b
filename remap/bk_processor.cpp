/*
 * Wraps runLoad in a slot, turning its progress callback and its optional result into signals.
 */
#include "remap/bk_processor.h"

#include <optional>
#include <utility>

BkProcessor::BkProcessor(RemapLog& log, std::stop_token stop, QObject* parent)
    : QObject(parent), m_log(log), m_stop(std::move(stop)) {
    // Queued connections copy their arguments, which needs both types registered.
    qRegisterMetaType<LoadRequest>();
    qRegisterMetaType<LoadResult>();
}

void BkProcessor::loadBundles(const LoadRequest& request) {
    const auto report = [this](const QString& text) { emit BkUpdate(text); };
    if (const std::optional<LoadResult> result = runLoad(request, m_log, report, m_stop)) emit BundleLoadDone(*result);
}
