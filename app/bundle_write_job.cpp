/*
 * Runs one bundle write on a worker thread and turns its result into log records, counts and notes
 * for the window. The constructor packs the write into a lambda with its own copies of the inputs,
 * start() sets it off, and the lambda leaves a report or an exception in the Outcome. The two
 * threads share the stop flag and that Outcome without a lock, so logEnd(), stopped(), replaced()
 * and renameNotes() may be called only once finished() has come or stop() has returned.
 */
#include "app/bundle_write_job.h"

#include <QThread>

#include <utility>

#include "cairn/bundle_writer.hpp"
#include "remap/bundle_export.h"
#include "remap/load.h"
#include "remap/mech_rename.h"
#include "remap/remap_log.h"

struct BundleWriteJob::Outcome {
    // Set by a plain and by a renamed write alike; stays empty when the write threw.
    std::optional<cairn::WriteReport> report;
    // Of a renamed write.
    std::optional<cairn::RenameReport> renamed;
    std::exception_ptr failure;
};

namespace {

QString stageText(cairn::WriteProgress::Stage stage) {
    return stage == cairn::WriteProgress::Stage::Writing ? QStringLiteral("Writing Bundle...")
                                                         : QStringLiteral("Verifying Bundle...");
}

}  // namespace

BundleWriteJob::BundleWriteJob(EditList editList, QString donorPath, QString outPath,
                               cairn::WriteCompression compression, std::optional<cairn::BundleRename> rename,
                               QObject* parent)
    : QObject(parent),
      m_outPath(std::move(outPath)),
      m_rename(std::move(rename)),
      m_editCount(std::size_t(editList.edits.size())),
      m_outcome(std::make_unique<Outcome>()) {
    cairn::WriteOptions options;
    options.compression = compression;
    // The writer reads the flag through this pointer, so the job must outlive its thread; the
    // destructor waits for that.
    options.stop = &m_stop;
    // Progress comes back as queued calls, at most one per thousandth of a
    // stage; those still queued when the job goes are dropped with it.
    options.progress = [this, shown = -1,
                        stage = cairn::WriteProgress::Stage::Writing](const cairn::WriteProgress& progress) mutable {
        // 1 of 3 gives 333. An unknown total of 0 counts as 0 rather than dividing by it.
        const int permille = progress.total > 0 ? int(progress.done * 1000 / progress.total) : 0;
        if (permille == shown && progress.stage == stage) return;
        shown = permille;
        stage = progress.stage;
        QMetaObject::invokeMethod(
            this, [this, permille, text = stageText(progress.stage)] { emit progressed(text, permille); },
            Qt::QueuedConnection);
    };
    // The path is copied from m_outPath because the parameter was moved from above.
    m_thread.reset(QThread::create([outcome = m_outcome.get(), editList = std::move(editList),
                                    donorPath = std::move(donorPath), outPath = m_outPath, rename = m_rename, options] {
        try {
            if (rename) {
                outcome->renamed = writeRenamedBundle(editList, *openDonorBundle(donorPath), *rename, outPath, options);
                outcome->report = outcome->renamed->written;
            } else {
                outcome->report = writePatchedBundle(editList, donorPath, outPath, options);
            }
        } catch (const std::exception&) {
            // An exception that left the thread's function would end the program, so it is kept
            // for logEnd() to rethrow in the caller's thread.
            outcome->failure = std::current_exception();
        }
    }));
    // Queued to this job's thread, so a job that goes first never hears it.
    connect(m_thread.get(), &QThread::finished, this, &BundleWriteJob::finished, Qt::QueuedConnection);
}

BundleWriteJob::~BundleWriteJob() { stop(); }

void BundleWriteJob::start() { m_thread->start(); }

void BundleWriteJob::stop() {
    // The flag goes up before the wait; the other way round, the wait would last for the whole
    // write.
    m_stop = true;
    m_thread->wait();
}

std::optional<BundleWriteJob::Failure> BundleWriteJob::logEnd(RemapLog& log) const {
    // Asked first, because a failed write has no report for the lines below to read.
    if (m_outcome->failure) {
        try {
            std::rethrow_exception(m_outcome->failure);
        } catch (const std::exception& failure) {
            log.failure(QStringLiteral("Failed to write bundle %1:").arg(m_outPath), failure);
            return Failure{QString::fromUtf8(failure.what()), plainCause(failure)};
        }
    }
    if (m_outcome->report->stopped)
        log.info(QStringLiteral("Bundle write to %1 stopped, nothing written").arg(m_outPath));
    else
        log.info(QStringLiteral("Bundle written to %1: %2")
                     .arg(m_outPath, QString::fromStdString(m_outcome->report->summary())));
    if (m_outcome->renamed && !m_outcome->report->stopped) {
        log.info(renameSummary(*m_rename, *m_outcome->renamed));
        for (const QString& warning : stillNamedWarnings(*m_rename, *m_outcome->renamed)) log.warning(warning);
    }
    return std::nullopt;
}

bool BundleWriteJob::stopped() const { return m_outcome->report && m_outcome->report->stopped; }

std::size_t BundleWriteJob::replaced() const {
    if (!m_outcome->report) return 0;
    // A rename replaces the renamed objects too; the meshes are the edits.
    if (m_outcome->renamed && !m_outcome->report->stopped) return m_editCount;
    return m_outcome->report->replaced;
}

QStringList BundleWriteJob::renameNotes() const {
    // The thread sets the report right after the rename's result, so it needs no check of its own
    // here.
    if (!m_outcome->renamed || m_outcome->report->stopped) return {};
    return QStringList{renameSummary(*m_rename, *m_outcome->renamed)} +
           stillNamedWarnings(*m_rename, *m_outcome->renamed);
}
