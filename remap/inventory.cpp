#include "remap/inventory.h"

#include "cairn/engine/component.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"

QString MeshRecord::toString() const {
    // One arg() call, so that a "%2" inside the name is not taken for a placeholder.
    return QStringLiteral("Name: %1, Size: %2, tId: %3")
        .arg(name, QString::number(bytes.size()), QString::number(typeId));
}

// ---- AssetData ----

AssetData::AssetData(const QString& type, const std::atomic<bool>* stopRequest)
    : typeToIndex(type), m_stopRequest(stopRequest) {}

AssetData::~AssetData() = default;

void AssetData::storeObject(MeshRecord record) {
    const auto existing = m_positionOfId.constFind(record.pathId);
    if (existing != m_positionOfId.constEnd()) {
        objects[*existing] = std::move(record);
        return;
    }
    m_positionOfId.insert(record.pathId, objects.size());
    objects.append(std::move(record));
}

// ---- ManifestEntry ----

QString ManifestEntry::chopModel(const std::optional<QString>& strIn) {
    if (!strIn) return QString();
    QString text = strIn->toLower();
    const QString marker = QStringLiteral("chrprfweap_");
    const int markerAt = text.lastIndexOf(marker);
    if (markerAt >= 0) text = text.mid(markerAt + marker.size());
    const int underscore = text.indexOf('_');
    if (underscore >= 0) text = text.mid(underscore + 1);
    return text.remove(QStringLiteral(".prefab"));
}

// ---- Reading bundles ----

namespace {

QString toQString(const cairn::StringValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return QString::fromStdString(*text);
    const auto& bytes = std::get<cairn::Bytes>(value);
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

QString textOf(const cairn::ObjectValue& value) {
    if (value.kind() == cairn::ValueKind::Bytes) {
        const auto& bytes = value.as_bytes();
        return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }
    return QString::fromStdString(value.as_text());
}

// The `name` of a decoded object: a wrapper's m_Name (empty when it has
// none); NotFoundError for a plain record, which has no `name`.
QString nameOf(const cairn::ObjectValue& decoded) {
    return textOf(cairn::engine::wrapper_for<cairn::engine::Object>(decoded, "name").name());
}

cairn::ObjectValue resolved(const cairn::ObjectValue& pointer) { return pointer.as_pointer().resolve(); }

// The object's bytes exactly as stored in its asset file. They are read
// from the bundle once: the record keeps a copy and the name is decoded from
// them, so the blocks under a mesh are not decoded a second time.
std::shared_ptr<const cairn::Bytes> storedBytes(const cairn::ObjectInfo& info) {
    cairn::Asset& asset = *info.asset;
    asset._buf->seek(asset._buf_ofs + info.data_offset);
    return std::make_shared<const cairn::Bytes>(asset._buf->read_exact(info.size));
}

// The object decoded from its stored bytes, as ObjectInfo::read() decodes it
// (little-endian, alignment counted from the object's first byte).
cairn::ObjectValue decodedFrom(const cairn::ObjectInfo& info, const std::shared_ptr<const cairn::Bytes>& bytes) {
    cairn::BinaryReader reader(std::make_shared<cairn::MemoryStream>(bytes, info.asset->_buf->name()),
                               cairn::Endian::Little);
    return info.read_value(*info.type_tree(), reader);
}

QByteArray toQByteArray(const cairn::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

ManifestEntry manifestEntryOf(const cairn::ObjectValue& containerPair) {
    const cairn::ValuePair& pair = containerPair.as_pair();
    ManifestEntry entry;
    entry.name = textOf(pair.first);
    const cairn::ObjectValue& pointer = cairn::field_of(pair.second, "asset");
    if (!pointer.is_nothing()) entry.assetId = pointer.as_pointer();
    return entry;
}

}  // namespace

struct AssetData::OpenedBundle {
    std::shared_ptr<cairn::ByteStream> stream;
    std::shared_ptr<cairn::AssetBundle> bundle;
};

void AssetData::load(const QString& bundlePath) { load(std::make_shared<cairn::FileStream>(bundlePath.toStdString())); }

void AssetData::load(std::shared_ptr<cairn::ByteStream> bundle) {
    // Until the load completes, the stream and bundle live in these locals,
    // so a failure closes a bundle file before it leaves.
    auto opened = std::make_shared<OpenedBundle>();
    opened->stream = std::move(bundle);
    opened->bundle = cairn::load(opened->stream);

    std::optional<cairn::ObjectValue> manifestSource;
    for (const std::shared_ptr<cairn::Asset>& asset : opened->bundle->assets) {
        const QString assetFile = toQString(asset->name);
        if (name.isEmpty()) name = assetFile;
        for (cairn::ObjectInfo& info : asset->objects()) {
            if (m_stopRequest && m_stopRequest->load()) throw LoadStopped{};
            const QString type = QString::fromStdString(info.type());
            if (type == typeToIndex) {
                const std::shared_ptr<const cairn::Bytes> stored = storedBytes(info);
                storeObject({.name = nameOf(decodedFrom(info, stored)),
                             .pathId = info.path_id,
                             .typeId = info.type_id,
                             .assetFile = assetFile,
                             .bytes = toQByteArray(*stored)});
            } else if (type == QLatin1String("AssetBundle")) {
                manifestSource = info.read();
            }
        }
    }

    if (manifestSource) {
        bundleManifest.emplace();
        for (const cairn::ObjectValue& pair : cairn::field_of(*manifestSource, "m_Container").as_list()) {
            ManifestEntry entry = manifestEntryOf(pair);
            entry.populateAltMap();
            bundleManifest->append(std::move(entry));
        }
    }
    m_openedBundle = std::move(opened);
}

cairn::MeshGeometry AssetData::meshGeometry(const MeshRecord& record) const {
    if (m_openedBundle) {
        for (const std::shared_ptr<cairn::Asset>& asset : m_openedBundle->bundle->assets) {
            if (toQString(asset->name) != record.assetFile) continue;
            if (const cairn::ObjectInfo* info = asset->objects().find(record.pathId)) return cairn::decode_mesh(*info);
        }
    }
    throw cairn::NotFoundError("No object with path ID " + std::to_string(record.pathId) + " in asset file '" +
                               record.assetFile.toStdString() + "'");
}

std::vector<std::string> AssetData::fileNames() const {
    std::vector<std::string> names;
    if (m_openedBundle)
        for (const std::shared_ptr<cairn::Asset>& asset : m_openedBundle->bundle->assets)
            names.push_back(toQString(asset->name).toStdString());
    return names;
}

// ---- ManifestEntry: following the pointers ----

QString ManifestEntry::getAssetName() const {
    if (!assetId) return QString();
    try {
        return nameOf(assetId->object().read());
    } catch (const std::exception&) {
        return QString();
    }
}

void ManifestEntry::populateAltMap() {
    if (!getAssetName().toLower().startsWith(QLatin1String("chrprfweap_"))) return;
    const cairn::ObjectValue prefab = assetId->object().read();
    const auto& gameObject = cairn::engine::wrapper_for<cairn::engine::GameObject>(prefab, "component");
    for (const cairn::ObjectValue& element : gameObject.component().as_list()) {
        const cairn::ObjectValue component = resolved(cairn::field_of(element, "component"));
        try {
            // Only a script component decoded as a plain record has the
            // "renderers" list; every other component fails the lookup.
            for (const cairn::ObjectValue& rendererPointer : cairn::field_of(component, "renderers").as_list()) {
                const cairn::ObjectValue renderer = resolved(rendererPointer);
                const auto& asComponent = cairn::engine::wrapper_for<cairn::engine::Component>(renderer, "game_object");
                altMapId = nameOf(resolved(asComponent.game_object()));
            }
        } catch (const std::exception&) {
            continue;
        }
    }
}

ManifestMap ManifestEntry::getMap() const {
    if (!assetId) throw cairn::NotFoundError("Manifest entry '" + name.toStdString() + "' points to no object");
    return {.container = chopModel(name), .prefab = chopModel(nameOf(assetId->object().read())), .altMapId = altMapId};
}
