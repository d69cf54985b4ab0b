// The remap engine's record of one mesh object. It serves as an inventory
// entry (a Mesh found in a bundle) and as an edit (one replacement that the
// EMIP package applies to a donor object).
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QtGlobal>

#include <QHash>
#include <QList>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "cairn/value.hpp"

class ObjectData {
public:
    struct RemapRow {
        QLatin1String search;
        QLatin1String replacement;
    };
    // Rewrites that bring parts and donor mesh names to one spelling of the
    // body locations, applied in this order, each row once.
    static inline const std::array<RemapRow, 7> CompRemap{{
        {QLatin1String("left_arm"), QLatin1String("leftarm")},
        {QLatin1String("right_arm"), QLatin1String("rightarm")},
        {QLatin1String("forearm_"), QLatin1String("")},
        {QLatin1String("left_torso"), QLatin1String("lefttorso")},
        {QLatin1String("right_torso"), QLatin1String("righttorso")},
        {QLatin1String("center_torso"), QLatin1String("centertorso")},
        {QLatin1String("centre_torso"), QLatin1String("centertorso")},
    }};

    // Inventory: the mesh's own name. Edit: the parts mesh name, or "Blanked".
    QString name;
    // Serialized object bytes; an edit may share them read-only with the
    // record it was made from.
    QByteArray data;
    // Path ID: of the object itself, or for an edit of the donor object.
    qint64 id = 0;
    qint32 type = 0;
    // Edit only: the donor mesh's name.
    QString origName;

    // The name after its first underscore, with the CompRemap rows applied.
    QString compName() const;

    // Pairs this record with a manifest map when the component names differ:
    // missile meshes against their "lrm"/"srm" prefab, "_ah" prefabs against
    // their "b"/"e"/"m" variants, and optionally the full name against the
    // map's alternative item ID. stContainer takes no part in the decision.
    bool altCompare(const QString& stName, const QString& stContainer, const QString& stAltItemId,
                    bool bUseHbsWhy = false) const;

    // "Name: {0}, Size: {1}, tId: {2}"
    QString toString() const;

    bool operator==(const ObjectData&) const = default;
};

// Thrown by a load that gave up because a stop was requested (the window is
// closing); it is no failure of the bundle.
struct LoadStopped {};

// One entry of a bundle's manifest (the AssetBundle object's m_Container):
// a container name and the object it names.
class ManifestEntry {
public:
    // The container name as stored (an asset path inside the bundle).
    QString name;
    // The entry's asset pointer; absent for a null pointer.
    std::optional<cairn::ObjectPointer> assetId;
    // For weapon prefabs: the name of the game object of the last renderer
    // found in the prefab's components; empty otherwise.
    QString altMapId;

    // The pointed object's name, or empty text when anything fails.
    QString getAssetName() const;
    // Sets altMapId for weapon prefabs (names starting, in any case, with
    // "chrprfweap_").
    void populateAltMap();
    // Lower-cased, after the last "chrprfweap_" and its first underscore,
    // without ".prefab".
    static QString _chopModel(const std::optional<QString>& strIn);
    // [chopped container name, chopped prefab name, altMapId]; fails when
    // the pointed object cannot be read.
    QStringList getMap() const;
};

// What the remap engine knows of one bundle: its objects of one class as
// records with their raw bytes, its asset name and its manifest.
class AssetData {
public:
    // `stopRequest`, when given, is checked between objects: once it is set,
    // load() gives up with LoadStopped.
    AssetData(const QString& type, const QString& bundlePath, const std::atomic<bool>* stopRequest = nullptr);
    ~AssetData();

    QString filePath;
    QString typeToIndex;
    // The collected records, in the order first found.
    QList<ObjectData> objects;
    // The first non-empty asset file name of the bundle.
    QString name;
    // Absent when the bundle has no AssetBundle object.
    std::optional<QList<ManifestEntry>> bundleManifest;

    // Reads the bundle and fills name, objects and bundleManifest.
    void load();
    // The records whose last underscore-separated name segment starts with
    // one of the prefixes (bEquals true), or those whose does not (false).
    QList<ObjectData> getObjectsFiltered(const QStringList& suffixFilters, bool bEquals) const;

private:
    // Stores a record under its path ID; a later record with the same ID
    // replaces the earlier one in its place.
    void storeObject(ObjectData record);

    const std::atomic<bool>* stopRequest_;
    QHash<qint64, int> positionOfId_;
    // The open file and the loaded bundle, kept so that manifest pointers
    // can still be followed after load().
    struct OpenedBundle;
    std::shared_ptr<OpenedBundle> openedBundle_;
};
