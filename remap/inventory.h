// What the remap engine knows of one bundle: its meshes as records with their
// stored bytes, the name of its asset file and its manifest (the AssetBundle
// object's m_Container), whose weapon prefabs can be followed to the game
// objects of their renderers.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cairn/mesh_geometry.hpp"
#include "cairn/streams.hpp"
#include "cairn/value.hpp"

// One mesh object found in a bundle.
struct MeshRecord {
    // The mesh's own name (m_Name), empty when it has none.
    QString name;
    qint64 pathId = 0;
    qint32 typeId = 0;
    // The name of the asset file inside the bundle that holds the object.
    QString assetFile;
    // The object's serialized bytes exactly as stored in the asset file.
    QByteArray bytes;

    // "Name: {0}, Size: {1}, tId: {2}"
    QString toString() const;

    bool operator==(const MeshRecord&) const = default;
};

// Thrown by a load that gave up because a stop was requested (the window is
// closing); it is no failure of the bundle.
struct LoadStopped {};

// What the weapon step reads of a manifest entry: the chopped container
// name, the chopped name of the prefab it points to, and the alternative map
// ID.
struct ManifestMap {
    QString container;
    QString prefab;
    QString altMapId;

    bool operator==(const ManifestMap&) const = default;
};

// One entry of a bundle's manifest: a container name and the object it names.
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
    static QString chopModel(const std::optional<QString>& strIn);
    // Reads the pointed object afresh; fails when it cannot be read or has
    // no name.
    ManifestMap getMap() const;
};

// The inventory of one bundle: its objects of one class, its asset name and
// its manifest. Made empty, loaded once, then only read; it keeps the bundle
// open so that manifest pointers can still be followed after loading.
class AssetData {
public:
    // `stopRequest`, when given, is checked between objects: once it is set,
    // loading gives up with LoadStopped.
    explicit AssetData(const QString& type, const std::atomic<bool>* stopRequest = nullptr);
    ~AssetData();
    AssetData(const AssetData&) = delete;
    AssetData& operator=(const AssetData&) = delete;

    QString typeToIndex;
    // The collected records, in the order first found.
    QList<MeshRecord> objects;
    // The first non-empty asset file name of the bundle.
    QString name;
    // Absent when the bundle has no AssetBundle object.
    std::optional<QList<ManifestEntry>> bundleManifest;

    // Opens the bundle file and reads it; FileError when it cannot be opened.
    void load(const QString& bundlePath);
    // Reads the bundle from `bundle` (its name serves as the bundle's path,
    // against which companion files are looked up).
    void load(std::shared_ptr<cairn::ByteStream> bundle);

    // The geometry of a record's mesh, decoded afresh from the loaded
    // bundle: NotFoundError when the bundle has no such object; the
    // decoder's failures pass through.
    cairn::MeshGeometry meshGeometry(const MeshRecord& record) const;
    // The names of the loaded bundle's files, serialized and resource files
    // alike; none before loading.
    std::vector<std::string> fileNames() const;

private:
    // Stores a record under its path ID; a later record with the same ID
    // replaces the earlier one in its place.
    void storeObject(MeshRecord record);

    const std::atomic<bool>* m_stopRequest;
    QHash<qint64, int> m_positionOfId;
    // The stream and the loaded bundle, kept so that manifest pointers can
    // still be followed after loading.
    struct OpenedBundle;
    std::shared_ptr<OpenedBundle> m_openedBundle;
};
