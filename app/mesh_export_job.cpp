/*
 * Decodes meshes and writes them as glTF in a second thread, which leaves its result in an
 * Outcome. No lock guards that, so logEnd, written and undecoded may be called only once the
 * thread has ended.
 */
#include "app/mesh_export_job.h"

#include <QThread>

#include <exception>
#include <utility>

#include "model/gltf_writer.hpp"
#include "remap/load.h"
#include "remap/local_path.h"
#include "remap/remap_log.h"

struct MeshExportJob::Outcome {
    qsizetype written = 0;
    QStringList undecoded;
    std::exception_ptr failure;
};

MeshExportJob::MeshExportJob(MeshPreviews meshes, LoadSide side, std::optional<QList<MeshEdit>> rows, QString outPath,
                             QObject* parent)
    : QObject(parent), m_outPath(std::move(outPath)), m_outcome(std::make_unique<Outcome>()) {
    // The lambda owns its meshes, rows and path, but holds a plain pointer to the outcome, which
    // the job must keep alive.
    m_thread.reset(QThread::create(
        [outcome = m_outcome.get(), meshes = std::move(meshes), side, rows = std::move(rows), outPath = m_outPath] {
            try {
                WholeMeshes whole = meshes.wholeMeshes(side, rows);
                outcome->undecoded = std::move(whole.undecoded);
                model::write_gltf(whole.meshes, localPath(outPath));
                // Set after the file is written, so a failed export leaves 0.
                outcome->written = static_cast<qsizetype>(whole.meshes.size());
            } catch (const std::exception&) {
                // An exception leaving the thread's function would end the program, so it is kept
                // for logEnd.
                outcome->failure = std::current_exception();
            }
        }));
    // Queued to this job's thread, so a job that goes first never hears it.
    connect(m_thread.get(), &QThread::finished, this, &MeshExportJob::finished, Qt::QueuedConnection);
}

// The members go after this wait, when the thread no longer uses the outcome; a thread never
// started does not block it.
MeshExportJob::~MeshExportJob() { m_thread->wait(); }

void MeshExportJob::start() { m_thread->start(); }

std::optional<std::pair<QString, QString>> MeshExportJob::logEnd(RemapLog& log) const {
    if (m_outcome->failure) {
        try {
            // Rethrown in the caller's thread to get at the message and cause.
            std::rethrow_exception(m_outcome->failure);
        } catch (const std::exception& failure) {
            log.failure(QStringLiteral("Failed to export meshes to %1:").arg(m_outPath), failure);
            return std::pair{QString::fromUtf8(failure.what()), plainCause(failure)};
        }
    }
    for (const QString& mesh : m_outcome->undecoded)
        log.warning(QStringLiteral("Mesh %1 left out of %2: it does not decode").arg(mesh, m_outPath));
    log.info(QStringLiteral("Exported %1 meshes to %2").arg(m_outcome->written).arg(m_outPath));
    return std::nullopt;
}

qsizetype MeshExportJob::written() const { return m_outcome->written; }

const QStringList& MeshExportJob::undecoded() const { return m_outcome->undecoded; }
