// The plain records the remap rules work on: a mesh found in a bundle, and
// what the weapon step reads of a manifest entry. They hold text and bytes
// only, nothing of the reader library, so that a rule is a function over
// these records that can be tested without a bundle.
#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>
#include <QString>
#include <QtGlobal>

#include <memory>

// Keeps alive the memory that a QByteArray made by QByteArray::fromRawData
// views, so that records and edits share an object's bytes instead of
// copying them. Null when the bytes own their memory. It takes no part in
// comparisons: the bytes themselves are compared.
struct SharedStorage {
    std::shared_ptr<const void> owner;

    bool operator==(const SharedStorage&) const { return true; }
};

// One mesh object found in a bundle. A bundle's records are held in a
// QVector, one after another: a QList would allocate each record on its own.
struct MeshRecord {
    // The mesh's own name (m_Name), empty when it has none.
    QString name;
    qint64 pathId = 0;
    qint32 typeId = 0;
    // The name of the asset file inside the bundle that holds the object.
    QString assetFile;
    // The object's serialized bytes exactly as stored in the asset file;
    // for a loaded record, a view of the bytes that `storage` keeps.
    QByteArray bytes;
    // The resource file that the mesh's vertex data is streamed from
    // (m_StreamData's path); empty when the data is in the object itself.
    QString streamPath;
    // What `bytes` views, shared by every copy of the record and by the
    // edits made from it, so the bytes live as long as any of them.
    SharedStorage storage;

    // "Name: {0}, Size: {1}, tId: {2}"
    QString toString() const;

    bool operator==(const MeshRecord&) const = default;
};

// Records of a list looked at where they lie, in an order of their own: the
// rules select and pass on an inventory's records without copying them.
using MeshRecordRefs = QList<const MeshRecord*>;

// One Texture2D object found in a bundle: what its fields say of its image,
// read without decoding the image itself.
struct TextureRecord {
    // The texture's own name (m_Name), empty when it has none.
    QString name{};
    qint64 pathId = 0;
    qint32 typeId = 0;
    // The name of the asset file inside the bundle that holds the object.
    QString assetFile{};
    // The format's name ("DXT5", "format 99" for one outside the engine's list).
    QString format{};
    quint32 width = 0;
    quint32 height = 0;
    quint32 mips = 1;
    // The image lies in the bundle's resource file, not in the object.
    bool streamed = false;
    // Why the texture's fields cannot be read; empty when they can. Such a
    // texture is listed, but its image cannot be shown or replaced.
    QString unreadable{};

    bool operator==(const TextureRecord&) const = default;
};

// What the weapon step reads of a manifest entry: the chopped container
// name, the chopped name of the prefab it points to, and the alternative map
// ID.
struct ManifestMap {
    QString container;
    QString prefab;
    QString altMapId;

    bool operator==(const ManifestMap&) const = default;
};
