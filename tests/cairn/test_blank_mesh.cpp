#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>

#include "cairn/asset.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/blank_mesh.hpp"
#include "cairn/engine/mesh.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/whole_object.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/object_writer.hpp"
#include "fixtures/serialized_writer.hpp"
#include "fixtures/type_dumps.hpp"

using namespace cairn;
using namespace fixtures;

namespace {

constexpr std::int32_t mesh_class = 43;
constexpr std::int32_t align_flag = 0x4000;
const std::filesystem::path shared_dir(GRAFTWELL_SHARED_DIR);

// ---- Mesh layouts of the engine releases ----

TypeTree& field(TypeTree& record, std::string_view name) {
    for (auto& child : record.children)
        if (string_bytes(child.name) == name) return child;
    throw std::invalid_argument("no field " + std::string(name));
}

TypeTree vector3(std::string name) {
    return type_node("Vector3f", std::move(name), 12,
                     {type_node("float", "x", 4), type_node("float", "y", 4), type_node("float", "z", 4)});
}

// The 2018.4 layout with the bone fields that 2019.1 added after
// m_RootBoneNameHash, and the streamed data's offset of the given type
// ("UInt64" from 2020.1; "FileSize" in later trees).
TypeTree mesh_tree_2019(std::string stream_offset_type = "unsigned int") {
    TypeTree tree = *engine_tree(mesh_class);
    const auto after_root_hash = std::ranges::find(tree.children, std::string_view("m_RootBoneNameHash"),
                                                   [](const TypeTree& child) { return string_bytes(child.name); }) +
                                 1;
    tree.children.insert(
        after_root_hash,
        {vector_node("m_BonesAABB", type_node("MinMaxAABB", "data", 24, {vector3("m_Min"), vector3("m_Max")}),
                     align_flag),
         type_node("VariableBoneCountWeights", "m_VariableBoneCountWeights", -1,
                   {vector_node("m_Data", type_node("unsigned int", "data", 4), align_flag)})});
    TypeTree& offset = field(field(tree, "m_StreamData"), "offset");
    offset.type = stream_offset_type;
    offset.size = stream_offset_type == "unsigned int" ? 4 : 8;
    return tree;
}

// ---- A donor with every geometry array filled ----

// A value of the node's shape with nothing zero or empty: numbers 3, text
// and bytes of three characters, lists of one such element.
ObjectValue filled(const TypeTree& node) {
    const ObjectValue zero = zero_value(node);
    switch (zero.kind()) {
    case ValueKind::Boolean: return true;
    case ValueKind::Integer: return 3;
    case ValueKind::Float: return 3.0;
    case ValueKind::Text: return "abc";
    case ValueKind::Bytes: return Bytes{1, 2, 3};
    case ValueKind::List: {
        const TypeTree& array = node.is_array ? node : node.children.front();
        return ValueList{filled(array.children[1])};
    }
    case ValueKind::Pair: return ValuePair{filled(node.children[0]), filled(node.children[1])};
    case ValueKind::Record: {
        ValueRecord record;
        for (const auto& child : node.children) record.set(std::string(string_bytes(child.name)), filled(child));
        return record;
    }
    default: return zero;
    }
}

ValueRecord donor_record(const TypeTree& tree) {
    ValueRecord record = filled(tree).as_record();
    record.set("m_Name", "oldmech_left_arm");
    // Two sub-meshes, as two materials would draw.
    const ObjectValue submesh = record.at("m_SubMeshes").as_list().front();
    record.set("m_SubMeshes", ValueList{submesh, submesh});
    // Streamed data in the file itself: a path would name a file to find.
    if (const ObjectValue* stream = record.find("m_StreamData")) {
        ValueRecord in_file = stream->as_record();
        in_file.set("path", "");
        record.set("m_StreamData", in_file);
    }
    return record;
}

// ---- What a blank must be ----

bool is_empty(const ObjectValue& value) {
    switch (value.kind()) {
    case ValueKind::Bytes: return value.as_bytes().empty();
    case ValueKind::List: return value.as_list().empty();
    case ValueKind::Text: return value.as_text().empty();
    case ValueKind::Integer: return value.as_int() == 0;
    case ValueKind::Float: return value.as_float() == 0.0;
    case ValueKind::Record:
        return std::ranges::all_of(value.as_record(), [](const auto& entry) { return is_empty(entry.second); });
    default: return false;
    }
}

// Every array of the blank is empty, but for the sub-meshes and the vertex
// channels; every count and bounds say so; the rest is the donor's.
void expect_blank_of(const ObjectValue& donor_value, const ObjectValue& blank_value) {
    const ValueRecord donor = plain(donor_value).as_record();
    const ValueRecord blank = plain(blank_value).as_record();
    ASSERT_EQ(blank.size(), donor.size());
    EXPECT_EQ(blank.at("m_Name"), donor.at("m_Name"));

    const ValueList& submeshes = blank.at("m_SubMeshes").as_list();
    ASSERT_EQ(submeshes.size(), donor.at("m_SubMeshes").as_list().size());
    for (std::size_t i = 0; i < submeshes.size(); ++i) {
        for (const auto& [name, value] : submeshes[i].as_record()) {
            if (name == "topology")
                EXPECT_EQ(value, donor.at("m_SubMeshes").as_list()[i].as_record().at("topology"));
            else
                EXPECT_TRUE(is_empty(value)) << "sub-mesh " << i << ": " << name << " " << value;
        }
    }
    const ValueRecord& vertex_data = blank.at("m_VertexData").as_record();
    EXPECT_EQ(vertex_data.at("m_VertexCount"), ObjectValue(0));
    EXPECT_TRUE(is_empty(vertex_data.at("m_DataSize")));
    EXPECT_EQ(vertex_data.at("m_Channels"), donor.at("m_VertexData").as_record().at("m_Channels"));
    EXPECT_TRUE(is_empty(blank.at("m_LocalAABB")));
    if (blank.contains("m_StreamData")) EXPECT_TRUE(is_empty(blank.at("m_StreamData")));
    for (const auto& [name, packed] : blank.at("m_CompressedMesh").as_record()) {
        if (packed.kind() != ValueKind::Record) continue;
        EXPECT_EQ(packed.as_record().at("m_NumItems"), ObjectValue(0)) << name;
        EXPECT_TRUE(is_empty(packed.as_record().at("m_Data"))) << name;
    }

    // Every other field: geometry arrays empty, the rest unchanged.
    for (const auto& [name, value] : blank) {
        if (name == "m_Name" || name == "m_SubMeshes" || name == "m_VertexData" || name == "m_LocalAABB" ||
            name == "m_StreamData" || name == "m_CompressedMesh")
            continue;
        const bool geometry = donor.at(name).kind() == ValueKind::List || donor.at(name).kind() == ValueKind::Bytes ||
                              name == "m_Shapes" || name == "m_VariableBoneCountWeights";
        if (geometry)
            EXPECT_TRUE(is_empty(value)) << name << " " << value;
        else
            EXPECT_EQ(value, donor.at(name)) << name;
    }
}

// Decodes the blank with the donor's tree, requiring every byte to be used.
ObjectValue decoded_blank(const Bytes& blank, const TypeTree& tree, Asset& asset) {
    const ObjectInfo info(&asset);
    BinaryReader reader(std::make_shared<MemoryStream>(blank));
    ObjectValue value = info.read_value(tree, reader);
    EXPECT_EQ(reader.tell(), reader.size());
    return value;
}

struct Release {
    std::string name;
    std::function<TypeTree()> tree;
    std::uint32_t format;
};

void PrintTo(const Release& release, std::ostream* out) { *out << release.name; }

class BlankMeshOfRelease : public testing::TestWithParam<Release> {};

// A donor mesh with every array filled, in a serialized file of its release,
// gives a blank that decodes whole with the donor's tree: the donor's name
// and sub-mesh count, no vertices, no indices, the other fields kept.
TEST_P(BlankMeshOfRelease, DecodesAsTheDonorEmptied) {
    const Release& release = GetParam();
    if (release.name == "Unity5_6" && !std::filesystem::exists(shared_dir / "data"))
        GTEST_SKIP() << shared_dir / "data"
                     << " is absent";
    const TypeTree tree = release.tree();
    SerializedFile file;
    file.format = release.format;
    file.types = {{mesh_class, -1, std::nullopt, tree_node_of(tree)}};
    file.objects = {{.path_id = 4,
                     .type_id = mesh_class,
                     .class_id = mesh_class,
                     .data = write_object(tree, donor_record(tree), path_id_width(release.format))}};
    const auto asset = asset_of(file);
    const ObjectInfo& donor = *asset->objects().find(4);

    const Bytes blank = make_blank_mesh(donor);
    const ObjectValue value = decoded_blank(blank, tree, *asset);
    expect_blank_of(donor.read(), value);
    EXPECT_EQ(engine::wrapper_for<engine::Mesh>(value, "name").name(), ObjectValue("oldmech_left_arm"));
    EXPECT_LT(blank.size(), donor.size);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, BlankMeshOfRelease,
    testing::Values(Release{"Unity5_6",
                            [] { return dumped_tree(shared_dir / "data" / "typetrees-5.6.7f1.json", mesh_class); }, 17},
                    Release{"Unity2018_4", [] { return *engine_tree(mesh_class); }, 17},
                    Release{"Unity2019", [] { return mesh_tree_2019(); }, 21},
                    Release{"Unity2020", [] { return mesh_tree_2019("UInt64"); }, 22},
                    Release{"FileSizeOffsets", [] { return mesh_tree_2019("FileSize"); }, 22}),
    [](const auto& info) { return info.param.name; });

TEST(BlankMesh, StreamedDataIsCleared) {
    const ValueRecord donor{
        {"m_Name", "hull"},
        {"m_StreamData", ValueRecord{{"offset", 64}, {"size", 1024}, {"path", "archive:/CAB-a/CAB-a.resS"}}}};
    const ValueRecord expected{{"m_Name", "hull"},
                               {"m_StreamData", ValueRecord{{"offset", 0}, {"size", 0}, {"path", ""}}}};
    EXPECT_EQ(blank_mesh_record(donor), expected);
}

TEST(BlankMesh, OfAValueThatIsNoMeshFails) {
    const TypeTree tree = *engine_tree(mesh_class);
    EXPECT_THROW(make_blank_mesh(ObjectValue(zero_value(tree)), tree, {}), FormatError);
}

// The donor's tree must describe the whole donor: a blank written by a tree
// that fits only part of it would not have the donor engine's layout.
TEST(BlankMesh, DonorWhoseTreeDescribesPartOfItFails) {
    const TypeTree tree = *engine_tree(mesh_class);
    SerializedFile file;
    file.types = {{mesh_class, -1, std::nullopt, tree_node_of(tree)}};
    Bytes data = write_object(tree, donor_record(tree));
    data.insert(data.end(), 8, 0);
    file.objects = {{.path_id = 4, .type_index = 0, .data = data}};
    const auto asset = asset_of(file);
    EXPECT_THROW(make_blank_mesh(*asset->objects().find(4)), FormatError);
}

// Every mesh of the real files gives a blank of the same kind.
TEST(BlankMeshOnRealFiles, EveryMeshGivesABlankThatDecodesEmpty) {
    const std::filesystem::path corpus = shared_dir / "corpus";
    if (!std::filesystem::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << corpus << " is absent";
    std::size_t meshes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        auto file = std::make_shared<FileStream>(entry.path().string());
        if (!is_bundle_file(*file)) continue;
        testing::internal::CaptureStderr();  // the warnings of types without trees
        const auto bundle = load(file);
        testing::internal::GetCapturedStderr();
        for (const auto& asset : bundle->assets) {
            if (asset->is_resource()) continue;
            for (const ObjectInfo& info : asset->objects()) {
                if (info.type() != "Mesh") continue;
                SCOPED_TRACE(entry.path().filename().string() + ", path ID " + std::to_string(info.path_id));
                ++meshes;
                const auto tree = info.type_tree();
                expect_blank_of(info.read(), decoded_blank(make_blank_mesh(info), *tree, *asset));
            }
        }
    }
    std::cout << "Blanks made of " << meshes << " real meshes\n";
    EXPECT_GT(meshes, 0u);
}

}  // namespace
