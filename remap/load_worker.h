// The load worker: reads the blank mesh and both bundles, then pairs donor
// meshes with parts meshes (body by name rules, weapons through the donor's
// weapon prefabs) into a fresh generator. It runs in a thread of its own and
// talks to the window only through queued signals.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

#include "remap/inventory.h"
#include "remap/edit_list.h"

class GrfwLogger;

// The ten inputs of one load, copied from the window with each request so
// that nothing the window does later can change a running load.
struct LoadRequest {
    QString PartsBundle;
    QString DonorBundle;
    QString BlankFile;
    bool BlankExplodes = false;
    bool ApplyBody = true;
    bool Applyweapons = false;
    bool AltWeaponPattern = false;
    bool BaseDmgParts = true;
    bool hbsWhyMode = false;
    bool blankUnmatchedWeapons = false;
};
Q_DECLARE_METATYPE(LoadRequest)

// The inputs live in the worker as its LoadRequest part: each load starts by
// taking over its request's copy.
class BkProcessor : public QObject, public LoadRequest {
    Q_OBJECT

public:
    enum Result { Success = 0, Failed = 1, DonorFailed = 2, PartsFailed = 3 };

    static const QStringList bodyPartsFilter;
    static const QStringList bodyPartsFilterHbsWhy;
    static const QStringList bodyDonorFilter;
    static const QStringList bodyDonorFilterHbsWhy;
    static const QStringList weaponsFilter;
    static const QStringList weaponsHbsWhy;

    explicit BkProcessor(GrfwLogger& logger, QObject* parent = nullptr);

    GrfwLogger& Logger;
    QByteArray BlankData;
    std::unique_ptr<AssetData> PartsAsset;
    std::unique_ptr<AssetData> DonorAsset;
    // The current generator; a load that reaches the remap stage replaces it
    // and never changes one handed out before.
    std::shared_ptr<EmipGenerator> emipGen;

    // Asks a running load to give up at its next object; thread-safe.
    void requestStop() { stopRequested_ = true; }

    // Body name test: `searchName` is a parts name after its first
    // underscore, `otherName` a donor name after its first underscore.
    bool _mapNameBody(const QString& searchName, const QString& otherName) const;
    void _applyBody();
    void _applyWeapons();

signals:
    void StartBundleLoad(const LoadRequest& request);
    void BundleLoadDone(int result);
    void BkUpdate(const QString& text);

public slots:
    // Runs one whole load; its outcome is the one BundleLoadDone it emits.
    void _loadBundles(const LoadRequest& request);

private:
    // Loads one inventory; false (after logging the failure) when it fails.
    bool loadInventory(std::unique_ptr<AssetData>& slot, const QString& path, const QString& failureHeading);

    std::atomic<bool> stopRequested_{false};
};
