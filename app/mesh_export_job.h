// One export of a load's meshes as a glTF scene, in a thread of its own so
// that the window stays responsive while a large bundle's meshes are
// decoded: the job owns the thread and the export's outcome. Its end comes
// back as a signal in the thread that made the job.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "remap/mesh_previews.h"

class QThread;
class RemapLog;

class MeshExportJob : public QObject {
    Q_OBJECT

public:
    // An export of the `side` meshes of the load whose geometry `meshes`
    // holds (all, or those of `rows`) to `outPath`; start() starts it.
    MeshExportJob(MeshPreviews meshes, LoadSide side, std::optional<QList<MeshEdit>> rows, QString outPath,
                  QObject* parent = nullptr);
    // Waits for the thread.
    ~MeshExportJob() override;

    void start();

    const QString& outPath() const { return m_outPath; }

    // Once the export has ended: logs how (INFO with a WARNING per mesh
    // left out, or a CRITICAL failure report) and gives what failed, as the
    // failure's message and its cause in plain words.
    std::optional<std::pair<QString, QString>> logEnd(RemapLog& log) const;
    // Once the export has ended: the meshes written, and those left out
    // because they do not decode.
    qsizetype written() const;
    const QStringList& undecoded() const;

signals:
    void finished();

private:
    struct Outcome;

    QString m_outPath;
    std::unique_ptr<Outcome> m_outcome;
    std::unique_ptr<QThread> m_thread;
};
