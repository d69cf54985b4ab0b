#include "remap/inventory.h"

#include "cairn/engine/component.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"

#include <QChar>

namespace {

// Number of UTF-16 units of the text's last character (a surrogate pair
// counts as one character).
int lastCharWidth(const QString& text) {
    const int n = text.size();
    if (n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate()) return 2;
    return 1;
}

bool missileVariantMatches(const QString& component, const QString& stName) {
    return QString(component).replace(QLatin1String("missile"), QLatin1String("lrm")) == stName ||
           QString(component).replace(QLatin1String("missile"), QLatin1String("srm")) == stName;
}

// True when stName, without its last character, ends with "_ah".
bool isAhPrefab(const QString& stName) {
    if (stName.isEmpty()) return false;
    return QStringView(stName).chopped(lastCharWidth(stName)).endsWith(QLatin1String("_ah"));
}

// The "a" of "_ah" replaced with "b", "e" or "m".
bool ahVariantMatches(const QString& component, const QString& stName) {
    const int aPos = stName.size() - lastCharWidth(stName) - 2;
    for (const QChar variant : {QChar('b'), QChar('e'), QChar('m')}) {
        QString candidate = stName;
        candidate[aPos] = variant;
        if (component == candidate) return true;
    }
    return false;
}

}  // namespace

QString ObjectData::compName() const {
    const int underscore = name.indexOf(QLatin1Char('_'));
    QString component = underscore < 0 ? name : name.mid(underscore + 1);
    for (const RemapRow& row : CompRemap) component.replace(row.search, row.replacement);
    return component;
}

bool ObjectData::altCompare(const QString& stName, const QString& /*stContainer*/, const QString& stAltItemId,
                            bool bUseHbsWhy) const {
    const QString component = compName();
    if (component.contains(QLatin1String("missile"))) return missileVariantMatches(component, stName);
    if (isAhPrefab(stName)) return ahVariantMatches(component, stName);
    if (bUseHbsWhy) return name == stAltItemId;
    return false;
}

QString ObjectData::toString() const {
    // One arg() call, so that a "%2" inside the name is not taken for a placeholder.
    return QStringLiteral("Name: %1, Size: %2, tId: %3").arg(name, QString::number(data.size()), QString::number(type));
}

// ---- AssetData ----

AssetData::AssetData(const QString& type, const QString& bundlePath, const std::atomic<bool>* stopRequest)
    : filePath(bundlePath), typeToIndex(type), stopRequest_(stopRequest) {}

AssetData::~AssetData() = default;

void AssetData::storeObject(ObjectData record) {
    const auto existing = positionOfId_.constFind(record.id);
    if (existing != positionOfId_.constEnd()) {
        objects[*existing] = std::move(record);
        return;
    }
    positionOfId_.insert(record.id, objects.size());
    objects.append(std::move(record));
}

QList<ObjectData> AssetData::getObjectsFiltered(const QStringList& suffixFilters, bool bEquals) const {
    QList<ObjectData> selected;
    for (const ObjectData& record : objects) {
        const QString lastSegment = record.name.mid(record.name.lastIndexOf('_') + 1);
        bool belongs = false;
        for (const QString& prefix : suffixFilters) {
            if (lastSegment.startsWith(prefix)) {
                belongs = true;
                break;
            }
        }
        if (belongs == bEquals) selected.append(record);
    }
    return selected;
}

// ---- ManifestEntry ----

QString ManifestEntry::_chopModel(const std::optional<QString>& strIn) {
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
    std::shared_ptr<cairn::FileStream> file;
    std::shared_ptr<cairn::AssetBundle> bundle;
};

void AssetData::load() {
    // Until the load completes, the file and bundle live in these locals, so
    // a failure closes the file before it leaves.
    auto opened = std::make_shared<OpenedBundle>();
    opened->file = std::make_shared<cairn::FileStream>(filePath.toStdString());
    opened->bundle = cairn::load(opened->file);

    std::optional<cairn::ObjectValue> manifestSource;
    for (const std::shared_ptr<cairn::Asset>& asset : opened->bundle->assets) {
        if (name.isEmpty()) name = toQString(asset->name);
        for (cairn::ObjectInfo& info : asset->objects()) {
            if (stopRequest_ && stopRequest_->load()) throw LoadStopped{};
            const QString type = QString::fromStdString(info.type());
            if (type == typeToIndex) {
                const std::shared_ptr<const cairn::Bytes> stored = storedBytes(info);
                ObjectData record;
                record.name = nameOf(decodedFrom(info, stored));
                record.data = toQByteArray(*stored);
                record.id = info.path_id;
                record.type = info.type_id;
                storeObject(std::move(record));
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
    openedBundle_ = std::move(opened);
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

QStringList ManifestEntry::getMap() const {
    if (!assetId) throw cairn::NotFoundError("Manifest entry '" + name.toStdString() + "' points to no object");
    return {_chopModel(name), _chopModel(nameOf(assetId->object().read())), altMapId};
}
