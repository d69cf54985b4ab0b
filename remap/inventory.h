// What the remap engine knows of one bundle: its meshes as records with their
// stored bytes, the name of its asset file and its manifest (the AssetBundle
// object's m_Container), whose weapon prefabs can be followed to the game
// objects of their renderers.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "cairn/errors.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cairn/shared_bytes.hpp"
#include "cairn/streams.hpp"
#include "cairn/texture_decode.hpp"
#include "cairn/value.hpp"
#include "remap/chained_index.h"
#include "remap/mesh_record.h"

namespace cairn {
class ObjectInfo;
struct AssetBundleIndex;
}  // namespace cairn
class ManifestTargets;
namespace model {
struct ModelMesh;
struct ReadModelOptions;
}  // namespace model

// Thrown by a load that gave up because a stop was requested (the window is
// closing); it is no failure of the bundle.
struct LoadStopped {};

// One entry of a bundle's manifest: a container name and the object it names.
// The load reads the pointed object once, as far as it needs (not at all
// for an object it collected), and keeps what it found.
class ManifestEntry {
public:
    // The container name as stored (an asset path inside the bundle).
    QString name;
    // The entry's asset pointer; absent for a null pointer.
    std::optional<cairn::ObjectPointer> assetId;
    // For weapon prefabs: the name of the game object of the last renderer
    // found in the prefab's components; empty otherwise.
    QString altMapId;

    // The pointed object's name, or empty text when anything failed.
    QString getAssetName() const;
    // Lower-cased, after the last "chrprfweap_" and its first underscore,
    // without ".prefab".
    static QString chopModel(const std::optional<QString>& strIn);
    // The entry's map; fails as reading the pointed object failed: when the
    // pointer is null, the object cannot be read or it has no name
    // (NotFoundError naming it).
    ManifestMap getMap() const;

private:
    friend class Inventory;

    // Reads the pointed object's name through `targets` (see
    // ManifestTargets::name). A weapon prefab (a name starting, in any
    // case, with "chrprfweap_") then has its components followed to set
    // altMapId. A failure to name the object is kept for getMap; a failure
    // following a weapon prefab's components passes through.
    void readTarget(ManifestTargets& targets);
    // Sets altMapId from a weapon prefab as `targets` read it, following its
    // pointers through them.
    void populateAltMap(const cairn::ObjectValue& prefab, ManifestTargets& targets);

    QString m_assetName;
    // Why the pointed object has no name; null when it has one.
    std::exception_ptr m_nameFailure = neverRead();

    // The failure of every entry not read yet, made once: a manifest makes
    // an entry for each of its thousands of assets.
    static const std::exception_ptr& neverRead();
};

// How an inventory is loaded.
struct InventoryOptions {
    // The class of the objects to collect.
    QString type = QStringLiteral("Mesh");
    // Whether the records keep their stored bytes. An inventory whose bytes
    // nothing reads (the donor's, since edits carry parts meshes and blanks)
    // leaves them out, so that they take no memory: its records' bytes are
    // then empty.
    bool keepBytes = true;
    // Whether the load makes each record's blank (see blankMesh) while it
    // holds the record's bytes: the donor's, when the blanks are generated
    // rather than read from a file. A blank describes no geometry, so all of
    // them together take little memory, unlike the bytes they are made from.
    bool makeBlanks = false;
    // Whether the load keeps, for each mesh, what encodings into its layout
    // take of it besides its geometry (see cairn::donor_fields): the
    // donor's, when the parts are a model whose meshes are encoded as the
    // donor meshes they replace. It decodes each mesh whole, as the blanks
    // do, and keeps little of it.
    bool keepEncodingFields = false;
    // Whether the load also lists the bundle's Texture2D objects (see
    // Inventory::textures): the donor's, whose textures can be replaced.
    bool listTextures = false;
    // Receives the reader's warnings (things odd but not failures, such as a
    // class without a default tree) from the load and from later reads of
    // the bundle; unset, they go nowhere.
    std::function<void(const QString&)> onWarning = {};
    // Checked between objects and during every read from the bundle: once a
    // stop is requested, loading (and every later read, such as a preview's
    // or a manifest pointer's) gives up with LoadStopped. The inventory
    // shares the stop state, so it may outlive whoever requests the stop.
    std::stop_token stop;
};

// The inventory of one bundle: its objects of one class, its asset name and
// its manifest. Made whole by load and never changed afterwards; it keeps
// the bundle open so that manifest pointers can still be followed.
class Inventory {
public:
    // Reads the bundle from `bundle` (its name serves as the bundle's path,
    // against which companion files are looked up). Fails as the reader
    // fails, and gives no inventory then.
    static std::shared_ptr<const Inventory> load(std::shared_ptr<cairn::ByteStream> bundle, InventoryOptions options);
    // The meshes of a model file (see model::read_model) as records named
    // by their objects, numbered from 1 as path IDs in the model's order,
    // without bytes: an edit gets its bytes by encoding the model's geometry
    // into the layout of the donor mesh it replaces. Fails as the model's
    // reading fails.
    static std::shared_ptr<const Inventory> loadModel(const QString& path, const model::ReadModelOptions& options);

    ~Inventory();
    Inventory(const Inventory&) = delete;
    Inventory& operator=(const Inventory&) = delete;

    // The collected records, in the order first found; objects of different
    // asset files are kept apart even when their path IDs are equal.
    const QVector<MeshRecord>& records() const { return m_records; }
    // The first non-empty name of a serialized asset file of the bundle
    // (resource files hold no objects and are never taken).
    const QString& name() const { return m_name; }
    // Absent when the bundle has no AssetBundle object.
    const std::optional<QVector<ManifestEntry>>& manifest() const { return m_manifest; }
    // The AssetBundle object's m_AssetBundleName, the name the game loads
    // the bundle by; empty when the bundle has no AssetBundle object.
    const QString& bundleName() const { return m_bundleName; }

    // The bundle's Texture2D objects in the order found, when the options
    // asked for them; empty otherwise.
    const QList<TextureRecord>& textures() const { return m_textures; }
    // The object in the loaded bundle that a texture record was made from;
    // NotFoundError when no texture is filed so.
    const cairn::ObjectInfo& textureObject(const TextureRecord& texture) const;
    // The texture's first level decoded to RGBA, top row first, read from
    // the bundle on each call; the reader's and the decoder's failures.
    cairn::RgbaImage textureImage(const TextureRecord& texture) const;

    // The engine release that wrote the bundle's first collected object
    // ("2018.4.36f1"); empty when nothing was collected or it is unnamed.
    QString engineRelease() const;
    // Why `data` does not decode, whole and exactly, by the type tree of the
    // bundle's first collected object; nothing when it does or when nothing
    // was collected.
    std::optional<QString> layoutMisfit(const QByteArray& data) const;

    // The object in the loaded bundle that a record was made from (found by
    // its asset file and path ID); it stays readable as long as the
    // inventory. NotFoundError when no record is filed so.
    const cairn::ObjectInfo& objectOf(const MeshRecord& record) const;
    // A record's stored bytes as the load read them, shared with the
    // record; empty when the records keep no bytes (see
    // InventoryOptions::keepBytes). NotFoundError when no record is filed so.
    cairn::SharedBytes storedBytes(const MeshRecord& record) const;
    // What encodings into a record's mesh take of it besides its geometry,
    // kept by the load when the options asked for it; null otherwise, and
    // for a mesh that did not decode whole. NotFoundError when no record is
    // filed so.
    std::shared_ptr<const cairn::ValueRecord> encodingFields(const MeshRecord& record) const;
    // The model mesh a record of a model's inventory was made from; null
    // for a record of a bundle.
    const model::ModelMesh* modelMesh(const MeshRecord& record) const;
    // The first record with the path ID, or the name; null when none has it.
    const MeshRecord* recordWithPathId(qint64 pathId) const;
    const MeshRecord* recordNamed(const QString& name) const;
    // The outline of a record's mesh, made when the record was loaded:
    // NotFoundError when no record is filed so; the decoder's failure when
    // the mesh does not decode; nothing in an inventory of another class
    // than Mesh.
    std::optional<cairn::MeshOutline> meshOutline(const MeshRecord& record) const;
    // The geometry of a record's mesh without its normals, decoded on the
    // first call (from the bytes the record keeps, else from the bundle) and
    // then kept; fails as meshOutline does. Not to be called from two
    // threads at once.
    std::shared_ptr<const cairn::MeshGeometry> meshGeometry(const MeshRecord& record) const;
    // The blank of a record's mesh (see cairn::make_blank_mesh), made by the
    // load: NotFoundError when no record is filed so or the load made no
    // blanks; the generator's failure when the mesh could not be blanked.
    QByteArray blankMesh(const MeshRecord& record) const;

private:
    friend class ManifestTargets;

    explicit Inventory(InventoryOptions options);

    // Where a record sits in the records, the object it was made from, its
    // stored bytes as read once, its outline or why it did not decode, its
    // blank or why it has none, and its geometry once asked for.
    struct Stored {
        int position;
        const cairn::ObjectInfo* object;
        // Empty unless the records keep their bytes.
        cairn::SharedBytes bytes;
        std::optional<cairn::MeshOutline> outline;
        std::exception_ptr decodeFailure;
        QByteArray blank;
        std::exception_ptr blankFailure;
        std::shared_ptr<const cairn::ValueRecord> encodingFields;
        mutable std::shared_ptr<const cairn::MeshGeometry> geometry;
        // For a record of a model, what it was read from (and `geometry`
        // its whole geometry); null for a bundle's.
        std::shared_ptr<const model::ModelMesh> modelMesh;
    };

    // How the load decodes the collected objects, shared by all of them.
    struct Decoders;
    // The record of one collected object and what is kept of it: its
    // stored bytes are read once and decoded once, only as far as the
    // record needs (whole when the load makes blanks).
    std::pair<MeshRecord, Stored> readRecord(const cairn::ObjectInfo& info, const QString& assetFile,
                                             Decoders& decoders);
    // The records of the objects, in the order given, each read as readRecord
    // reads it.
    std::vector<std::pair<MeshRecord, Stored>> readRecords(const std::vector<const cairn::ObjectInfo*>& objects,
                                                           const QString& assetFile, Decoders& decoders);
    // The object's stored bytes: when the records keep them, a view of the
    // decoded block that holds them (or a copy, for an object that spans
    // blocks); else m_scratch, reused for every object.
    cairn::SharedBytes storedBytesOf(const cairn::ObjectInfo& info);
    // Stores a record under its asset file and path ID; a later record with
    // the same both replaces the earlier one in its place.
    void storeObject(MeshRecord record, Stored stored);
    // Stores the records in their order, each as storeObject stores it.
    void storeObjects(std::vector<std::pair<MeshRecord, Stored>> read);
    // The position of the record of that asset file and path ID; -1 when
    // none is filed so.
    int positionOf(const QString& assetFile, qint64 pathId) const;
    const Stored& storedOf(const MeshRecord& record) const;
    // The record made from `object`, which lies in the asset file named
    // `assetFile`; null when the load collected no record from it.
    const MeshRecord* collectedRecord(const cairn::ObjectInfo& object, const QString& assetFile) const;
    // Reads the manifest's entries from the AssetBundle object's index.
    void readManifest(const cairn::AssetBundleIndex& index);
    // Fills the records, the name and the manifest from the bundle.
    void read(std::shared_ptr<cairn::ByteStream> bundle);
    // Lists the Texture2D objects, each summarized from its fields.
    void readTextures(const std::vector<const cairn::ObjectInfo*>& objects, const QString& assetFile);
    // Indexes the records once they are all read.
    void indexRecords();

    InventoryOptions m_options;
    QVector<MeshRecord> m_records;
    QString m_name;
    std::optional<QVector<ManifestEntry>> m_manifest;
    QList<TextureRecord> m_textures;
    QHash<QPair<QString, qint64>, const cairn::ObjectInfo*> m_textureObjects;
    QString m_bundleName;
    // What is kept of each record, at the record's position.
    std::vector<Stored> m_stored;
    // The positions of the records of each path ID, in order: objects of
    // different asset files may share one.
    ChainedIndex<qint64> m_positionsWithPathId;
    // The positions of the records of each name, filed once all are read.
    ChainedIndex<QString> m_positionsNamed;
    std::shared_ptr<cairn::Bytes> m_scratch;
    // The stream and the loaded bundle, kept so that manifest pointers can
    // still be followed after loading.
    struct OpenedBundle;
    std::shared_ptr<OpenedBundle> m_openedBundle;
};
