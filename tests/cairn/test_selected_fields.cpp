#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "cairn/assetbundle.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cairn/object_info.hpp"
#include "cairn/selected_fields.hpp"
#include "cairn/whole_object.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "fixtures/object_writer.hpp"
#include "fixtures/writer.hpp"

using namespace cairn;
using fixtures::FixtureMesh;
using fixtures::MeshLayout;
using fixtures::type_node;
using fixtures::vector_node;
using fixtures::VertexStorage;

namespace {

const std::vector<FieldPath> kNameAndStream{{"m_Name"}, {"m_StreamData"}};

// How a failure reads in an outcome: its kind and message, which name the
// node where the walk met it and the values it found there.
std::string failure_kind(const std::exception& failure) {
    const auto* error = dynamic_cast<const Error*>(&failure);
    return "fails with " + std::string(error ? error->kind() : "a foreign exception") + ": " + failure.what();
}

std::string bounds_text(const std::optional<Bounds>& bounds) {
    if (!bounds) return "none";
    std::ostringstream out;
    out << bounds->min.x << "," << bounds->min.y << "," << bounds->min.z << ".." << bounds->max.x << ","
        << bounds->max.y << "," << bounds->max.z;
    return out.str();
}

// What a load takes from a decoded object: its name and stream path and,
// with `outlined`, its outline or the kind of its failure.
std::string reading_of(const ObjectInfo& info, const ObjectValue& decoded, bool outlined) {
    std::string text;
    try {
        text = "name " + repr(engine::fields_of(decoded, "object").at("m_Name"));
    } catch (const std::exception& failure) {
        text = "name " + failure_kind(failure);
    }
    try {
        text += ", stream " +
                repr(engine::fields_of(engine::fields_of(decoded, "object").at("m_StreamData"), "stream").at("path"));
    } catch (const std::exception& failure) {
        text += ", stream " + failure_kind(failure);
    }
    if (!outlined) return text;
    try {
        const MeshOutline outline = outline_mesh(info, decoded);
        text += ", " + std::to_string(outline.submesh_count) + " sub-meshes, " + std::to_string(outline.bone_count) +
                " bones, bounds " + bounds_text(outline.bounds);
    } catch (const std::exception& failure) {
        text += ", outline " + failure_kind(failure);
    }
    return text;
}

std::string whole_reading(const ObjectInfo& info, const SharedBytes& stored, bool outlined = true) {
    try {
        return reading_of(info, decode_stored(info, stored).object.value, outlined);
    } catch (const std::exception& failure) {
        return failure_kind(failure);
    }
}

std::string selected_reading(SelectedFields& selected, const ObjectInfo& info, const SharedBytes& stored,
                             bool outlined = true) {
    try {
        return reading_of(info, selected.decode(info, stored), outlined);
    } catch (const std::exception& failure) {
        return failure_kind(failure);
    }
}

std::string summary_text(const MeshSummary& summary) {
    return "name " + repr(summary.name) + ", stream " + (summary.stream_path ? repr(*summary.stream_path) : "none") +
           ", " + std::to_string(summary.outline.submesh_count) + " sub-meshes, " +
           std::to_string(summary.outline.bone_count) + " bones, bounds " + bounds_text(summary.outline.bounds);
}

// What a load makes of a mesh's decoded fields, as a summary would give it;
// none when decoding or outlining them fails.
std::optional<std::string> decoded_summary(const ObjectInfo& info, const SharedBytes& stored) {
    try {
        const ObjectValue decoded = SelectedFields(outline_fields()).decode(info, stored);
        MeshSummary summary;
        summary.name = std::string(string_bytes(engine::wrapper_for<engine::Object>(decoded, "name").name()));
        if (const ObjectValue* stream = engine::fields_of(decoded, "mesh").find("m_StreamData"))
            summary.stream_path = std::string(string_bytes(engine::fields_of(*stream, "stream").at("path")));
        summary.outline = outline_mesh(info, decoded);
        return summary_text(summary);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether the summary straight from the bytes gave a result; when it does,
// the decoded fields give the same, never a failure.
bool summary_agrees(MeshSummarizer& summarizer, const ObjectInfo& info, const SharedBytes& stored,
                    const std::string& what) {
    const std::optional<MeshSummary> summary = summarizer.summarize(info, stored);
    if (summary) EXPECT_EQ(std::optional(summary_text(*summary)), decoded_summary(info, stored)) << what;
    return summary.has_value();
}

std::shared_ptr<AssetBundle> load_bytes(Bytes bytes) {
    return cairn::load(std::make_shared<MemoryStream>(std::move(bytes), "meshes.bundle"));
}

const ObjectInfo& mesh_object(const AssetBundle& bundle, std::int64_t path_id = 1) {
    return *bundle.assets.front()->objects().find(path_id);
}

// The field at `path` of a decoded record, or null.
const ObjectValue* field_at(const ObjectValue& value, const FieldPath& path) {
    const ObjectValue* at = &value;
    for (const std::string& name : path) {
        at = engine::fields_of(*at, "field").find(name);
        if (!at) return nullptr;
    }
    return at;
}

FixtureMesh mesh_of(MeshLayout layout, VertexStorage storage) {
    FixtureMesh mesh = fixtures::cube_mesh(layout);
    mesh.storage = storage;
    mesh.bones = 2;
    return mesh;
}

const std::vector<std::pair<MeshLayout, VertexStorage>> kMeshKinds{
    {MeshLayout::Unity5_6, VertexStorage::Inline},           {MeshLayout::Unity5_6, VertexStorage::Compressed},
    {MeshLayout::Unity2017_4, VertexStorage::HalfPositions}, {MeshLayout::Unity2018_4, VertexStorage::Inline},
    {MeshLayout::Unity2018_4, VertexStorage::Compressed},    {MeshLayout::Unity2018_4, VertexStorage::Streamed},
    {MeshLayout::Unity2020_3, VertexStorage::Inline},        {MeshLayout::Unity2020_3, VertexStorage::Streamed},
};

// One object of its own tree, holding `bytes`, in an asset of its own.
class LoneObject {
public:
    LoneObject(const TypeTree& tree, const Bytes& bytes)
        : asset_(std::make_shared<Asset>(std::make_shared<MemoryStream>(bytes), 0, Endian::Little)) {
        asset_->format = 17;
        asset_->loaded = true;
        asset_->name = std::string("CAB-lone");
        asset_->types[1] = std::make_shared<const TypeTree>(tree);
        ObjectInfo entry(asset_.get());
        entry.path_id = 1;
        entry.type_id = 1;
        entry.class_id = 1;
        entry.size = static_cast<std::uint32_t>(bytes.size());
        asset_->register_object(std::move(entry));
    }
    const ObjectInfo& info() const { return *asset_->objects().find(1); }

private:
    std::shared_ptr<Asset> asset_;
};

constexpr std::int32_t kAlign = 0x4000;

TypeTree leaf(std::string type, std::string name, std::int32_t size, std::int32_t flags = 0) {
    return type_node(std::move(type), std::move(name), size, {}, flags);
}

TypeTree vector3(std::string name) {
    return type_node("Vector3f", std::move(name), 12,
                     {leaf("float", "x", 4), leaf("float", "y", 4), leaf("float", "z", 4)});
}

}  // namespace

// Trees built to meet each rule of the walk in a field that is read past:
// the whole object is read with the name last, so that every skip must end
// exactly where the decoder's reading ends, and fail where it fails.
TEST(SelectedFields, SkippedFieldsEndAndFailWhereTheDecoderDoes) {
    const TypeTree name = type_node("string", "m_Name", -1, {fixtures::array_node(leaf("char", "data", 1), kAlign)});
    const auto object = [&](std::vector<TypeTree> skipped) {
        skipped.push_back(name);
        return type_node("GameObject", "Base", -1, std::move(skipped));
    };
    const Bytes named = fixtures::ByteWriter().u32(2).raw("ok").u8(0).u8(0).bytes;
    const auto then_named = [&](fixtures::ByteWriter bytes) {
        bytes.raw(named);
        return bytes.bytes;
    };
    const TypeTree deep = [] {
        TypeTree tree = leaf("int", "x", 4);
        for (unsigned i = 1; i < TypeTree::max_depth; ++i) tree = type_node("Nest", "n", -1, {std::move(tree)});
        return tree;
    }();
    std::vector<TypeTree> heavy(100, type_node("Empty", "e"));
    heavy.push_back(leaf("UInt8", "byte", 1));
    const TypeTree pair = type_node("pair", "p", -1, {leaf("int", "a", 4), leaf("int", "b", 4), leaf("int", "c", 4)});

    const std::vector<std::tuple<std::string, TypeTree, Bytes>> cases{
        {"a float after one byte aligns first", object({leaf("UInt8", "b", 1), leaf("float", "f", 4)}),
         then_named(fixtures::ByteWriter().u8(1).raw(Bytes(3, 0)).f32(2))},
        {"vectors from an odd start", object({leaf("UInt8", "b", 1), vector_node("v", vector3("data"))}),
         then_named(fixtures::ByteWriter().u8(1).raw(Bytes(3, 0)).u32(2).raw(Bytes(24, 0)))},
        {"16-bit elements after one byte",
         object({leaf("UInt8", "b", 1), vector_node("v", leaf("UInt16", "data", 2), kAlign)}),
         then_named(fixtures::ByteWriter().u8(1).u32(3).raw(Bytes(6, 0)).raw(Bytes(1, 0)))},
        {"records whose size depends on where they start",
         object({vector_node("v", type_node("Odd", "data", -1, {leaf("float", "f", 4), leaf("UInt8", "b", 1)}))}),
         then_named(fixtures::ByteWriter()
                        .u32(3)
                        .f32(1)
                        .u8(1)
                        .raw(Bytes(3, 0))
                        .f32(2)
                        .u8(2)
                        .raw(Bytes(3, 0))
                        .f32(3)
                        .u8(3)
                        .raw(Bytes(3, 0)))},
        {"a record declaring more bytes than its fields read",
         object({type_node("Wide", "w", 8, {leaf("int", "a", 4)})}), then_named(fixtures::ByteWriter().i32(1))},
        {"a pair of three", object({pair}), then_named(fixtures::ByteWriter().i32(1).i32(2).i32(3))},
        {"the deepest nesting", object({deep}), then_named(fixtures::ByteWriter().i32(1))},
        {"nesting one level too deep", object({type_node("Nest", "n", -1, {deep})}),
         then_named(fixtures::ByteWriter().i32(1))},
        {"an element count beyond the data", object({vector_node("v", leaf("int", "data", 4))}),
         then_named(fixtures::ByteWriter().u32(0xFFFFFFFF))},
        {"elements that read nothing", object({vector_node("v", type_node("Empty", "data"))}),
         then_named(fixtures::ByteWriter().u32(0xFFFFFFFF))},
        {"elements that bring many values", object({vector_node("v", type_node("Heavy", "data", -1, heavy))}),
         then_named(fixtures::ByteWriter().u32(100000).raw(Bytes(100000, 1)))},
        {"a byte run cut short", object({vector_node("v", leaf("UInt8", "data", 1))}),
         fixtures::ByteWriter().u32(50).raw(named).bytes},
        {"fixed fields cut short", object({vector3("v")}), fixtures::ByteWriter().f32(1).bytes},
    };
    for (const auto& [what, tree, bytes] : cases) {
        const LoneObject lone(tree, bytes);
        SelectedFields selected(kNameAndStream);
        const SharedBytes stored(bytes);
        EXPECT_EQ(selected_reading(selected, lone.info(), stored, false), whole_reading(lone.info(), stored, false))
            << what;
    }
}

// Every wanted field comes out equal to the whole decoding's, and the
// meshes name, stream and outline alike, through one plan for all three;
// the summary straight from the bytes reads every mesh whose vertex data is
// in the object as the decoded fields do, and leaves the others to them.
TEST(SelectedFields, MeshesOfEveryLayoutReadAsTheyReadWhole) {
    for (const auto& [layout, storage] : kMeshKinds) {
        SCOPED_TRACE(fixtures::engine_version(layout) + " storage " + std::to_string(static_cast<int>(storage)));
        std::vector<FixtureMesh> meshes(3, mesh_of(layout, storage));
        for (std::size_t i = 1; i < meshes.size(); ++i) {
            meshes[i].name = "mesh" + std::to_string(i);
            meshes[i].positions[3] = {5.0f * float(i), -7, 2};
            meshes[i].stream_offset += std::uint32_t(i) * 4096;
        }
        const auto bundle = load_bytes(fixtures::mesh_bundle(meshes));
        SelectedFields selected(outline_fields());
        MeshSummarizer summarizer;
        const bool in_object = storage == VertexStorage::Inline || storage == VertexStorage::HalfPositions;
        for (std::int64_t path_id = 1; path_id <= 3; ++path_id) {
            const ObjectInfo& info = mesh_object(*bundle, path_id);
            EXPECT_EQ(summary_agrees(summarizer, info, info.shared_stored(), "whole"), in_object);
            const ObjectValue whole = info.read();
            const ObjectValue lean = selected.decode(info, info.shared_stored());
            EXPECT_EQ(reading_of(info, lean, true), reading_of(info, whole, true));
            for (const FieldPath& path : outline_fields()) {
                const ObjectValue* expected = field_at(whole, path);
                const ObjectValue* actual = field_at(lean, path);
                ASSERT_EQ(actual != nullptr, expected != nullptr) << path.back();
                if (expected) EXPECT_EQ(*actual, *expected) << path.back();
            }
            EXPECT_EQ(field_at(lean, {"m_Shapes"}), nullptr);
        }
    }
}

// Each cut of a mesh's bytes and each byte set to a large value: the
// selective walk fails exactly where the whole decoding fails, with the same
// kind, or reads the same name, stream path and outline; and the summary
// straight from the bytes gives either nothing or what the decoded fields
// give.
TEST(SelectedFields, DamagedMeshesFailAsTheyFailWhole) {
    for (const auto& [layout, storage] : kMeshKinds) {
        SCOPED_TRACE(fixtures::engine_version(layout) + " storage " + std::to_string(static_cast<int>(storage)));
        const auto bundle = load_bytes(fixtures::mesh_bundle({mesh_of(layout, storage)}));
        const ObjectInfo& info = mesh_object(*bundle);
        const Bytes bytes = info.stored_bytes();
        SelectedFields selected(outline_fields());
        MeshSummarizer summarizer;
        const auto expect_alike = [&](const Bytes& damaged, const std::string& what) {
            const SharedBytes stored(damaged);
            EXPECT_EQ(selected_reading(selected, info, stored), whole_reading(info, stored)) << what;
            summary_agrees(summarizer, info, stored, what);
        };
        for (std::size_t size = 0; size < bytes.size(); ++size)
            expect_alike(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)), "cut to " + std::to_string(size));
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            for (const std::uint8_t value : {0x7F, 0xFF}) {
                Bytes damaged = bytes;
                damaged[at] = value;
                expect_alike(damaged, "byte " + std::to_string(at) + " set to " + std::to_string(value));
            }
        }
    }
}

// The corpus: every mesh by the outline's fields, and every object of every
// class by its name and stream path alone, which reads past nearly all of
// each tree.
TEST(SelectedFields, CorpusObjectsReadAsTheyReadWhole) {
    const std::filesystem::path corpus = std::filesystem::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << corpus << " is absent";
    std::size_t objects = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() == ".md" || entry.path().extension() == ".tsv") continue;
        std::shared_ptr<AssetBundle> bundle;
        try {
            bundle =
                cairn::load(std::make_shared<FileStream>(entry.path().string()), std::make_shared<UnityEnvironment>());
        } catch (const Error&) {
            continue;  // a corpus file this reader does not open
        }
        SelectedFields outlines(outline_fields());
        SelectedFields names(kNameAndStream);
        MeshSummarizer summarizer;
        for (const auto& asset : bundle->assets) {
            if (asset->is_resource()) continue;
            for (const ObjectInfo& info : asset->objects()) {
                SCOPED_TRACE(entry.path().filename().string() + " " + info.reading_context());
                SharedBytes stored;
                try {
                    stored = info.shared_stored();
                } catch (const Error&) {
                    continue;
                }
                EXPECT_EQ(selected_reading(names, info, stored, false), whole_reading(info, stored, false));
                if (info.type() == "Mesh") {
                    EXPECT_EQ(selected_reading(outlines, info, stored), whole_reading(info, stored));
                    summary_agrees(summarizer, info, stored, "as stored");
                }
                ++objects;
            }
        }
    }
    EXPECT_GT(objects, 0u);
}
