// One write of the patched donor bundle, in a thread of its own and on a
// copy of the edit list, so that the window stays responsive: the job owns
// the thread, the request to stop and the write's outcome. Its progress and
// its end come back as signals in the thread that made the job.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>

#include "cairn/bundle_rename.hpp"
#include "cairn/bundle_writer.hpp"
#include "remap/edit_list.h"

class QThread;
class RemapLog;

class BundleWriteJob : public QObject {
    Q_OBJECT

public:
    // A write of `editList` into the donor bundle at `donorPath`, to
    // `outPath` compressed as `compression`, renamed by `rename` when given
    // (a new mech beside the donor); start() starts it.
    BundleWriteJob(EditList editList, QString donorPath, QString outPath, cairn::WriteCompression compression,
                   std::optional<cairn::BundleRename> rename = std::nullopt, QObject* parent = nullptr);
    // Stops as stop() does.
    ~BundleWriteJob() override;

    void start();
    // Asks a running write to give up (it leaves nothing behind) and returns
    // once its thread has ended.
    void stop();

    const QString& outPath() const { return m_outPath; }

    // How a write failed: its message and its cause in plain words.
    struct Failure {
        QString message;
        QString cause;
    };
    // Once the write has ended: logs how (INFO, with what a rename changed
    // and a WARNING per object that still holds the old name, or a CRITICAL
    // failure report) and gives the failure when it failed.
    std::optional<Failure> logEnd(RemapLog& log) const;
    // Once the write has ended: whether the request to stop ended it, and
    // how many meshes it replaced (0 unless it succeeded).
    bool stopped() const;
    std::size_t replaced() const;
    // Once a renamed write has succeeded: what the rename changed, and the
    // objects that still hold the old name (renameSummary,
    // stillNamedWarnings); empty otherwise.
    QStringList renameNotes() const;

signals:
    // At most once per thousandth of a stage: the stage ("Writing
    // Bundle...", "Verifying Bundle...") and how far it is, in thousandths.
    void progressed(const QString& stage, int permille);
    // The write has ended, however.
    void finished();

private:
    // What the thread leaves: the writer's report, or its failure.
    struct Outcome;

    QString m_outPath;
    std::optional<cairn::BundleRename> m_rename;
    std::size_t m_editCount;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<Outcome> m_outcome;
    std::unique_ptr<QThread> m_thread;
};
