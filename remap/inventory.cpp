#include "remap/inventory.h"

#include <QFileInfo>

#include <algorithm>
#include <numeric>

#include "cairn/asset.hpp"
#include "cairn/blank_mesh.hpp"
#include "cairn/class_ids.hpp"
#include "cairn/container_entries.hpp"
#include "cairn/engine/component.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/engine/registry.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_encoder.hpp"
#include "cairn/object_info.hpp"
#include "cairn/selected_fields.hpp"
#include "cairn/texture_data.hpp"
#include "cairn/type_names.hpp"
#include "cairn/whole_object.hpp"
#include "model/model_file.hpp"
#include "remap/byte_arrays.h"
#include "remap/local_path.h"

// ---- Inventory ----

Inventory::Inventory(InventoryOptions options) : m_options(std::move(options)) {}

Inventory::~Inventory() = default;

void Inventory::storeObject(MeshRecord record, Stored stored) {
    if (const int existing = positionOf(record.assetFile, record.pathId); existing >= 0) {
        stored.position = existing;
        m_stored[std::size_t(existing)] = std::move(stored);
        m_records[existing] = std::move(record);
        return;
    }
    stored.position = int(m_records.size());
    m_positionsWithPathId.append(record.pathId);
    m_stored.push_back(std::move(stored));
    m_records.append(std::move(record));
}

void Inventory::storeObjects(std::vector<std::pair<MeshRecord, Stored>> read) {
    const int total = int(m_records.size() + qsizetype(read.size()));
    m_records.reserve(total);
    m_stored.reserve(std::size_t(total));
    m_positionsWithPathId.reserve(total);
    for (auto& [record, stored] : read) storeObject(std::move(record), std::move(stored));
}

int Inventory::positionOf(const QString& assetFile, qint64 pathId) const {
    for (int at = m_positionsWithPathId.first(pathId); at >= 0; at = m_positionsWithPathId.next(at))
        if (m_records[at].assetFile == assetFile) return at;
    return -1;
}

const MeshRecord* Inventory::collectedRecord(const cairn::ObjectInfo& object, const QString& assetFile) const {
    const int position = positionOf(assetFile, object.path_id);
    return position >= 0 && m_stored[std::size_t(position)].object == &object ? &m_records[position] : nullptr;
}

const Inventory::Stored& Inventory::storedOf(const MeshRecord& record) const {
    const int position = positionOf(record.assetFile, record.pathId);
    if (position < 0)
        throw cairn::NotFoundError("The inventory has no object with path ID " + std::to_string(record.pathId) +
                                   " in '" + record.assetFile.toStdString() + "' for record '" +
                                   record.name.toStdString() + "'");
    return m_stored[std::size_t(position)];
}

const cairn::ObjectInfo& Inventory::objectOf(const MeshRecord& record) const {
    const Stored& stored = storedOf(record);
    if (!stored.object)
        throw cairn::NotFoundError("The mesh '" + record.name.toStdString() + "' comes from the model '" +
                                   record.assetFile.toStdString() + "', not from a bundle's object");
    return *stored.object;
}

cairn::SharedBytes Inventory::storedBytes(const MeshRecord& record) const { return storedOf(record).bytes; }

std::shared_ptr<const cairn::ValueRecord> Inventory::encodingFields(const MeshRecord& record) const {
    return storedOf(record).encodingFields;
}

const model::ModelMesh* Inventory::modelMesh(const MeshRecord& record) const {
    return storedOf(record).modelMesh.get();
}

void Inventory::indexRecords() {
    m_positionsNamed.reserve(int(m_records.size()));
    for (const MeshRecord& record : std::as_const(m_records)) m_positionsNamed.append(record.name);
}

const MeshRecord* Inventory::recordWithPathId(qint64 pathId) const {
    const int first = m_positionsWithPathId.first(pathId);
    return first < 0 ? nullptr : &m_records[first];
}

const MeshRecord* Inventory::recordNamed(const QString& name) const {
    const int first = m_positionsNamed.first(name);
    return first < 0 ? nullptr : &m_records[first];
}

std::optional<cairn::MeshOutline> Inventory::meshOutline(const MeshRecord& record) const {
    const Stored& stored = storedOf(record);
    if (stored.decodeFailure) std::rethrow_exception(stored.decodeFailure);
    return stored.outline;
}

QByteArray Inventory::blankMesh(const MeshRecord& record) const {
    const Stored& stored = storedOf(record);
    if (!m_options.makeBlanks)
        throw cairn::NotFoundError("The inventory made no blank of record '" + record.name.toStdString() + "'");
    if (stored.blankFailure) std::rethrow_exception(stored.blankFailure);
    return stored.blank;
}

// ---- ManifestEntry ----

QString ManifestEntry::chopModel(const std::optional<QString>& strIn) {
    if (!strIn) return QString();
    // Cut in place: the manifest's every entry is chopped when it is paired.
    QString text = strIn->toLower();
    const QLatin1String marker("chrprfweap_");
    const int markerAt = text.lastIndexOf(marker);
    const int from = markerAt >= 0 ? markerAt + marker.size() : 0;
    const int underscore = text.indexOf('_', from);
    text.remove(0, underscore >= 0 ? underscore + 1 : from);
    return text.remove(QLatin1String(".prefab"));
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

// The fields of a decoded record or of the record a wrapper holds; null for
// any other value.
const cairn::ValueRecord* fieldsOf(const cairn::ObjectValue& value) {
    if (value.kind() == cairn::ValueKind::Record) return &value.as_record();
    if (value.kind() == cairn::ValueKind::Wrapper) return &value.as_wrapper().record();
    return nullptr;
}

// The path in a decoded mesh's m_StreamData; empty when the mesh has none
// (its vertex data is in the object) or the release has no such field.
QString streamPathOf(const cairn::ObjectValue& mesh) {
    // Each step hands a null on to the next, so a field missing at any level ends as an empty path
    // and not as a failure.
    const cairn::ValueRecord* fields = fieldsOf(mesh);
    const cairn::ObjectValue* stream = fields ? fields->find("m_StreamData") : nullptr;
    const cairn::ValueRecord* streamFields = stream ? fieldsOf(*stream) : nullptr;
    const cairn::ObjectValue* path = streamFields ? streamFields->find("path") : nullptr;
    return path ? textOf(*path) : QString();
}

// The object read from its asset file with only the chosen fields decoded;
// it fails as ObjectInfo::read() fails, in the same order and context: the
// tree lookup, the range of the stored bytes, then the decoding.
cairn::ObjectValue readSelected(const cairn::ObjectInfo& info, cairn::SelectedFields& fields) {
    cairn::SharedBytes stored = cairn::with_context([&] { return info.reading_context(); },
                                                    [&] {
                                                        (void)info.type_tree();
                                                        return info.shared_stored();
                                                    });
    return fields.decode(info, std::move(stored));
}

// The blank of a decoded mesh, or why it has none.
void makeBlank(const cairn::ObjectInfo& info, const cairn::DecodedObject& decoded, QByteArray& blank,
               std::exception_ptr& failure) {
    try {
        if (decoded.not_whole) std::rethrow_exception(decoded.not_whole);
        blank = byteArrayOf(cairn::make_blank_mesh(info, decoded.object));
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
}

// What encodings into the mesh's layout take of it; none for a mesh that
// does not decode whole or as a mesh, whose encoding then decodes it and
// fails as the encoder says.
std::shared_ptr<const cairn::ValueRecord> encodingFieldsOf(const cairn::DecodedObject& decoded) {
    if (decoded.not_whole) return nullptr;
    try {
        return std::make_shared<const cairn::ValueRecord>(cairn::donor_fields(decoded.object.value));
    } catch (const cairn::Error&) {
        return nullptr;
    }
}

// The mesh's geometry for the previews and the pairing checks, which use no
// normals.
std::shared_ptr<const cairn::MeshGeometry> previewGeometryOf(const cairn::ObjectInfo& info,
                                                             const cairn::ObjectValue& decoded) {
    cairn::MeshGeometry mesh = cairn::decode_mesh(info, decoded);
    mesh.normals = {};
    return std::make_shared<const cairn::MeshGeometry>(std::move(mesh));
}

ManifestEntry manifestEntryOf(const cairn::ObjectValue& path, const cairn::ObjectValue& asset) {
    ManifestEntry entry;
    entry.name = textOf(path);
    if (!asset.is_nothing()) entry.assetId = asset.as_pointer();
    return entry;
}

// The manifest entry of a container element decoded whole.
ManifestEntry manifestEntryOf(const cairn::ObjectValue& containerPair) {
    const cairn::ValuePair& pair = containerPair.as_pair();
    return manifestEntryOf(pair.first, cairn::field_of(pair.second, "asset"));
}

// The manifest entry of a container entry taken apart as it was decoded.
ManifestEntry manifestEntryOf(const cairn::ContainerEntry& taken) {
    ManifestEntry entry;
    entry.name = QString::fromUtf8(reinterpret_cast<const char*>(taken.path.data()), qsizetype(taken.path.size()));
    entry.assetId = taken.asset;
    return entry;
}

// A bundle stream that gives up with LoadStopped once a stop is requested.
// It checks before every read and between the pieces of a long one, so a
// slow share or a large block stops within one piece, not after the whole
// read.
class StopCheckedStream final : public cairn::ByteStream {
public:
    StopCheckedStream(std::shared_ptr<cairn::ByteStream> inner, std::stop_token stop)
        : m_inner(std::move(inner)), m_stop(std::move(stop)) {}

    std::size_t read_into(std::uint8_t* dst, std::size_t n) override {
        std::size_t total = 0;
        while (total < n) {
            throwIfStopped();
            // With pieces of 262144 bytes, a read of 600000 is split into 262144, 262144 and
            // 75712, with a stop check before each.
            const std::size_t piece = std::min(n - total, PieceSize);
            const std::size_t got = m_inner->read_into(dst + total, piece);
            total += got;
            // A short piece is taken as the end of the inner stream. Returning the smaller total
            // tells the caller so, just as the inner stream would.
            if (got < piece) break;
        }
        return total;
    }
    std::optional<std::span<const std::uint8_t>> read_view(std::size_t n) override {
        // A view is one contiguous span and cannot be cut into pieces, so a single check before it
        // has to do.
        throwIfStopped();
        return m_inner->read_view(n);
    }
    void seek(std::int64_t offset, int whence) override { m_inner->seek(offset, whence); }
    std::int64_t tell() const override { return m_inner->tell(); }
    std::int64_t size() const override { return m_inner->size(); }
    std::string name() const override { return m_inner->name(); }

private:
    static constexpr std::size_t PieceSize = std::size_t{1} << 18;

    void throwIfStopped() const {
        if (m_stop.stop_requested()) throw LoadStopped{};
    }

    std::shared_ptr<cairn::ByteStream> m_inner;
    std::stop_token m_stop;
};

}  // namespace

struct Inventory::Decoders {
    // Whole decodings (for the blanks) classify each node of a tree once.
    cairn::NodeShapes shapes;
    // The fields a record is made of: for a mesh its outline's, else the
    // name and the stream path.
    cairn::SelectedFields recordFields;
    // For meshes: their records straight from their bytes.
    std::unique_ptr<cairn::MeshSummarizer> meshes;

    explicit Decoders(const QString& type)
        : recordFields(type == QLatin1String("Mesh") ? cairn::outline_fields()
                                                     : std::vector<cairn::FieldPath>{{"m_Name"}, {"m_StreamData"}}),
          meshes(type == QLatin1String("Mesh") ? std::make_unique<cairn::MeshSummarizer>() : nullptr) {}
};

struct Inventory::OpenedBundle {
    std::shared_ptr<cairn::ByteStream> stream;
    std::shared_ptr<cairn::AssetBundle> bundle;
    // The first collected object: its tree and asset describe the layout
    // the bundle's engine release gives objects of the collected class.
    std::optional<cairn::ObjectInfo> firstObject;
};

std::shared_ptr<const Inventory> Inventory::load(std::shared_ptr<cairn::ByteStream> bundle, InventoryOptions options) {
    // Until it is whole, the inventory is this function's alone: a failure
    // discards it, closing the bundle file before it leaves.
    std::shared_ptr<Inventory> inventory(new Inventory(std::move(options)));
    inventory->read(std::move(bundle));
    inventory->indexRecords();
    return inventory;
}

std::shared_ptr<const Inventory> Inventory::loadModel(const QString& path, const model::ReadModelOptions& options) {
    model::ModelFile model = model::read_model(localPath(path), options);
    std::shared_ptr<Inventory> inventory(new Inventory({}));
    inventory->m_name = QFileInfo(path).fileName();
    qint64 pathId = 0;
    for (model::ModelMesh& mesh : model.meshes) {
        auto held = std::make_shared<const model::ModelMesh>(std::move(mesh));
        MeshRecord record{.name = QString::fromStdString(held->name),
                          .pathId = ++pathId,
                          .typeId = cairn::class_ids::mesh,
                          .assetFile = inventory->m_name,
                          .bytes = {},
                          .streamPath = {},
                          .storage = {}};
        Stored stored{.position = 0,
                      .object = nullptr,
                      .bytes = {},
                      .outline = held->geometry.outline(),
                      .decodeFailure = nullptr,
                      .blank = {},
                      .blankFailure = nullptr,
                      .encodingFields = nullptr,
                      .geometry = std::shared_ptr<const cairn::MeshGeometry>(held, &held->geometry),
                      .modelMesh = held};
        inventory->storeObject(std::move(record), std::move(stored));
    }
    inventory->indexRecords();
    return inventory;
}

void Inventory::read(std::shared_ptr<cairn::ByteStream> bundle) {
    const std::stop_token& stop = m_options.stop;
    auto opened = std::make_shared<OpenedBundle>();
    opened->stream =
        stop.stop_possible() ? std::make_shared<StopCheckedStream>(std::move(bundle), stop) : std::move(bundle);
    auto environment = std::make_shared<cairn::UnityEnvironment>();
    if (m_options.onWarning) {
        environment->on_warning = [warn = m_options.onWarning](std::string_view message) {
            warn(QString::fromUtf8(message.data(), qsizetype(message.size())));
        };
    }
    opened->bundle = cairn::load(opened->stream, std::move(environment));

    std::optional<cairn::AssetBundleIndex> manifestSource;
    // Type names compared as the reader gives them, not made text for each
    // of tens of thousands of objects.
    const std::string collectedType = m_options.type.toStdString();
    Decoders decoders(m_options.type);
    for (const std::shared_ptr<cairn::Asset>& asset : opened->bundle->assets) {
        if (asset->is_resource()) continue;
        const QString assetFile = toQString(asset->name);
        if (m_name.isEmpty()) m_name = assetFile;
        std::vector<const cairn::ObjectInfo*> collected;
        std::vector<const cairn::ObjectInfo*> textures;
        for (cairn::ObjectInfo& info : asset->objects()) {
            if (stop.stop_requested()) throw LoadStopped{};
            const std::string type = info.type();
            if (type == collectedType) {
                collected.push_back(&info);
                if (!opened->firstObject) opened->firstObject = info;
            } else if (m_options.listTextures && info.class_id == cairn::class_ids::texture_2d) {
                textures.push_back(&info);
            } else if (type == "AssetBundle") {
                manifestSource = cairn::read_asset_bundle_index(info);
            }
        }
        storeObjects(readRecords(collected, assetFile, decoders));
        readTextures(textures, assetFile);
    }

    if (manifestSource) readManifest(*manifestSource);
    m_openedBundle = std::move(opened);
}

std::vector<std::pair<MeshRecord, Inventory::Stored>> Inventory::readRecords(
    const std::vector<const cairn::ObjectInfo*>& objects, const QString& assetFile, Decoders& decoders) {
    // Read in the order of their data, so that each block is decoded once
    // however the table lists them (the engine lists them by path ID).
    std::vector<std::size_t> dataOrder(objects.size());
    std::iota(dataOrder.begin(), dataOrder.end(), std::size_t{0});
    std::ranges::stable_sort(dataOrder, {}, [&](std::size_t at) { return objects[at]->data_offset; });
    std::vector<std::pair<MeshRecord, Stored>> records(objects.size());
    for (const std::size_t at : dataOrder) {
        if (m_options.stop.stop_requested()) throw LoadStopped{};
        records[at] = readRecord(*objects[at], assetFile, decoders);
    }
    return records;
}

cairn::SharedBytes Inventory::storedBytesOf(const cairn::ObjectInfo& info) {
    if (m_options.keepBytes) return info.shared_stored();
    if (!m_scratch) m_scratch = std::make_shared<cairn::Bytes>();
    info.read_stored(*m_scratch);
    return cairn::SharedBytes(m_scratch);
}

std::pair<MeshRecord, Inventory::Stored> Inventory::readRecord(const cairn::ObjectInfo& info, const QString& assetFile,
                                                               Decoders& decoders) {
    // The bytes are read from the bundle once, and everything the load needs
    // of the object is decoded from them once.
    const cairn::SharedBytes bytes = storedBytesOf(info);
    Stored stored{.position = 0,
                  .object = &info,
                  .bytes = m_options.keepBytes ? bytes : cairn::SharedBytes(),
                  .outline = std::nullopt,
                  .decodeFailure = nullptr,
                  .blank = {},
                  .blankFailure = nullptr,
                  .encodingFields = nullptr,
                  .geometry = nullptr,
                  .modelMesh = nullptr};
    // A mesh of the usual layout is summarized straight from its bytes;
    // any other object, and any mesh that the summary leaves out, from its
    // decoded fields, which give the same record or the failure.
    std::optional<cairn::MeshSummary> summary;
    const bool decodesWhole = m_options.makeBlanks || m_options.keepEncodingFields;
    if (decoders.meshes && !decodesWhole) summary = decoders.meshes->summarize(info, bytes);
    QString name;
    QString streamPath;
    if (summary) {
        name = QString::fromStdString(summary->name);
        if (summary->stream_path) streamPath = QString::fromStdString(*summary->stream_path);
        stored.outline = summary->outline;
    } else {
        cairn::ObjectValue decoded;
        if (decodesWhole) {
            const cairn::DecodedObject whole = cairn::decode_stored(info, bytes, &decoders.shapes);
            if (m_options.makeBlanks) makeBlank(info, whole, stored.blank, stored.blankFailure);
            if (m_options.keepEncodingFields) stored.encodingFields = encodingFieldsOf(whole);
            decoded = whole.object.value;
        } else {
            decoded = decoders.recordFields.decode(info, bytes);
        }
        name = nameOf(decoded);
        streamPath = streamPathOf(decoded);
        if (m_options.type == QLatin1String("Mesh")) {
            try {
                stored.outline = cairn::outline_mesh(info, decoded);
            } catch (const std::exception&) {
                stored.decodeFailure = std::current_exception();
            }
        }
    }
    MeshRecord record{.name = name,
                      .pathId = info.path_id,
                      .typeId = info.type_id,
                      .assetFile = assetFile,
                      .bytes = m_options.keepBytes ? byteArrayViewOf(bytes.bytes()) : QByteArray(),
                      .streamPath = streamPath,
                      .storage = {stored.bytes.holder()}};
    return {std::move(record), std::move(stored)};
}

void Inventory::readTextures(const std::vector<const cairn::ObjectInfo*>& objects, const QString& assetFile) {
    for (const cairn::ObjectInfo* info : objects) {
        if (m_options.stop.stop_requested()) throw LoadStopped{};
        TextureRecord texture{.pathId = info->path_id, .typeId = info->type_id, .assetFile = assetFile};
        try {
            // Decoding the fields copies an inline image's bytes but decodes
            // no pixels; the image is decoded only when it is shown.
            const cairn::TextureSummary summary = cairn::summarize_texture(info->read());
            texture.name = QString::fromStdString(summary.name);
            texture.format = QString::fromStdString(cairn::texture_format_name(summary.format));
            texture.width = summary.width;
            texture.height = summary.height;
            texture.mips = summary.mips;
            texture.streamed = summary.streamed;
        } catch (const cairn::Error& failure) {
            texture.unreadable = QString::fromStdString(failure.what());
        }
        m_textures.append(texture);
        m_textureObjects.insert({assetFile, info->path_id}, info);
    }
}

const cairn::ObjectInfo& Inventory::textureObject(const TextureRecord& texture) const {
    const auto found = m_textureObjects.constFind({texture.assetFile, texture.pathId});
    if (found == m_textureObjects.constEnd())
        throw cairn::NotFoundError("The inventory has no texture with path ID " + std::to_string(texture.pathId) +
                                   " in '" + texture.assetFile.toStdString() + "'");
    return **found;
}

cairn::RgbaImage Inventory::textureImage(const TextureRecord& texture) const {
    return cairn::decode_texture(textureObject(texture).read());
}

std::shared_ptr<const cairn::MeshGeometry> Inventory::meshGeometry(const MeshRecord& record) const {
    const Stored& stored = storedOf(record);
    if (stored.decodeFailure) std::rethrow_exception(stored.decodeFailure);
    if (!stored.outline) return nullptr;
    if (!stored.geometry) {
        const cairn::ObjectInfo& info = *stored.object;
        stored.geometry = previewGeometryOf(
            info, m_options.keepBytes ? cairn::decode_stored(info, stored.bytes).object.value : info.read());
    }
    return stored.geometry;
}

QString Inventory::engineRelease() const {
    if (!m_openedBundle || !m_openedBundle->firstObject) return QString();
    return toQString(m_openedBundle->firstObject->asset->tree.generator_version);
}

std::optional<QString> Inventory::layoutMisfit(const QByteArray& data) const {
    if (!m_openedBundle || !m_openedBundle->firstObject) return std::nullopt;
    try {
        cairn::check_decodes_whole(*m_openedBundle->firstObject, bytesOf(data));
    } catch (const cairn::Error& failure) {
        return QString::fromStdString(failure.what());
    }
    return std::nullopt;
}

// ---- ManifestEntry: following the pointers ----

// The objects the manifest's entries lead to: the collected ones named by
// their records, every other one read from the bundle at most once for an
// entry, with only the fields that naming it or following a weapon prefab
// uses, yet walked whole, so that it fails where a whole read fails.
class ManifestTargets {
public:
    explicit ManifestTargets(const Inventory& inventory) : m_inventory(inventory) {}

    // The object's name: a collected object's record's; else the object's
    // m_Name (empty when it has none), read as far as that field unless the
    // object is a game object that decodes whole. NotFoundError for an
    // object without a tree or that decodes to a plain record, which has no
    // name.
    QString name(const cairn::ObjectInfo& target) {
        if (const MeshRecord* collected = collectedRecordOf(target)) return collected->name;
        const std::shared_ptr<const cairn::TypeTree> tree = target.type_tree();
        const std::string_view type = cairn::type_name(*tree);
        if (!cairn::engine::find_wrapper_class(type))
            throw cairn::NotFoundError("the " + target.type() + " object it points to (path ID " +
                                       std::to_string(target.path_id) +
                                       ") cannot be named: it decodes to a plain record, without an engine wrapper");
        // A game object (a weapon prefab, whose components are followed
        // next) is named from its one reading when that succeeds; the
        // leading fields give the name of any other object, and of one
        // whose later fields do not decode.
        if (type == "GameObject" && hasOneField(*tree, "m_Name")) {
            const Read& read = readOf(target);
            if (!read.failure) return nameOf(read.value);
        }
        const std::optional<cairn::ObjectValue> name = target.read_leading_field(*tree, "m_Name");
        return name ? textOf(*name) : QString();
    }

    // The object a decoded pointer points to, as read; fails as following
    // the pointer and reading the object whole fail.
    const cairn::ObjectValue& pointed(const cairn::ObjectValue& pointer) { return read(pointer.as_pointer().object()); }
    const cairn::ObjectValue& read(const cairn::ObjectInfo& object) {
        const Read& read = readOf(object);
        if (read.failure) std::rethrow_exception(read.failure);
        return read.value;
    }
    // Drops what was read, once an entry has its name and weapon pairing:
    // the objects of one prefab are not those of another, and freeing each
    // prefab's as it is done costs less than holding every prefab's.
    void forgetReads() { m_read.clear(); }

private:
    // One object's reading, or why it failed.
    struct Read {
        cairn::ObjectValue value;
        std::exception_ptr failure;
    };

    static bool hasOneField(const cairn::TypeTree& tree, std::string_view name) {
        return std::ranges::count_if(
                   tree.children, [&](const cairn::TypeTree& child) { return cairn::field_name(child) == name; }) == 1;
    }

    const Read& readOf(const cairn::ObjectInfo& object) {
        if (const auto known = m_read.find(&object); known != m_read.end()) return known->second;
        Read read;
        try {
            read.value = readSelected(object, m_fields);
        } catch (const std::exception&) {
            read.failure = std::current_exception();
        }
        return m_read.emplace(&object, std::move(read)).first->second;
    }

    const MeshRecord* collectedRecordOf(const cairn::ObjectInfo& object) {
        if (object.asset != m_asset) {
            m_asset = object.asset;
            m_assetFile = toQString(object.asset->name);
        }
        return m_inventory.collectedRecord(object, m_assetFile);
    }

    const Inventory& m_inventory;
    // The asset file of the object looked up last, and its name.
    const cairn::Asset* m_asset = nullptr;
    QString m_assetFile;
    // A game object's name and components, a component's renderers (a
    // script's list) and a renderer's game object.
    cairn::SelectedFields m_fields{{{"m_Name"}, {"m_Component"}, {"renderers"}, {"m_GameObject"}}};
    // Node-based, so that a value handed out stays in place while others
    // are read.
    std::unordered_map<const cairn::ObjectInfo*, Read> m_read;
};

QString ManifestEntry::getAssetName() const { return m_assetName; }

const std::exception_ptr& ManifestEntry::neverRead() {
    static const std::exception_ptr failure = std::make_exception_ptr(cairn::NotFoundError("it was never read"));
    return failure;
}

void ManifestEntry::readTarget(ManifestTargets& targets) {
    const cairn::ObjectInfo* target = nullptr;
    try {
        if (!assetId) throw cairn::NotFoundError("it holds a null pointer");
        target = &assetId->object();
        m_assetName = targets.name(*target);
        m_nameFailure = nullptr;
    } catch (const std::exception&) {
        m_assetName.clear();
        m_nameFailure = std::current_exception();
        return;
    }
    if (m_assetName.startsWith(QLatin1String("chrprfweap_"), Qt::CaseInsensitive))
        populateAltMap(targets.read(*target), targets);
}

void ManifestEntry::populateAltMap(const cairn::ObjectValue& prefab, ManifestTargets& targets) {
    const auto& gameObject = cairn::engine::wrapper_for<cairn::engine::GameObject>(prefab, "component");
    for (const cairn::ObjectValue& element : gameObject.component().as_list()) {
        const cairn::ObjectValue& component = targets.pointed(cairn::field_of(element, "component"));
        // Only a script component decoded as a plain record has the
        // "renderers" list; every other component is passed over.
        const cairn::ObjectValue* renderers =
            component.kind() == cairn::ValueKind::Record ? component.as_record().find("renderers") : nullptr;
        if (!renderers) continue;
        try {
            for (const cairn::ObjectValue& rendererPointer : renderers->as_list()) {
                const cairn::ObjectValue& renderer = targets.pointed(rendererPointer);
                const auto& asComponent = cairn::engine::wrapper_for<cairn::engine::Component>(renderer, "game_object");
                altMapId = nameOf(targets.pointed(asComponent.game_object()));
            }
        } catch (const std::exception&) {
            continue;
        }
    }
}

void Inventory::readManifest(const cairn::AssetBundleIndex& index) {
    const cairn::ObjectValue& assetBundle = index.object;
    ManifestTargets targets(*this);
    if (const cairn::ValueRecord* fields = fieldsOf(assetBundle))
        if (const cairn::ObjectValue* name = fields->find("m_AssetBundleName");
            name && (name->kind() == cairn::ValueKind::Text || name->kind() == cairn::ValueKind::Bytes))
            m_bundleName = textOf(*name);
    const cairn::ValueList& container = cairn::field_of(assetBundle, "m_Container").as_list();
    const bool taken = index.entries && index.entries->size() == container.size();
    m_manifest.emplace();
    m_manifest->reserve(qsizetype(container.size()));
    for (std::size_t at = 0; at < container.size(); ++at) {
        ManifestEntry entry = taken ? manifestEntryOf((*index.entries)[at]) : manifestEntryOf(container[at]);
        entry.readTarget(targets);
        targets.forgetReads();
        m_manifest->append(std::move(entry));
    }
}

ManifestMap ManifestEntry::getMap() const {
    // A failure stored by readTarget reaches only a caller that asks for this entry's map, so one
    // unnamed target does not spoil the others.
    if (m_nameFailure) std::rethrow_exception(m_nameFailure);
    // Container and prefab pass through the same chopping so that they can be compared:
    // "assets/chrprfweap_001_sword.prefab" and "ChrPrfWeap_001_Sword" both give "sword". altMapId
    // is handed out as read, with its letter case and prefix.
    return {.container = chopModel(name), .prefab = chopModel(m_assetName), .altMapId = altMapId};
}
