#include <gtest/gtest.h>

#include "cairn/asset.hpp"
#include "cairn/default_trees.hpp"
#include "cairn/errors.hpp"
#include "fixtures/object_writer.hpp"
#include "fixtures/serialized_writer.hpp"

using namespace cairn;
using fixtures::PathIdWidth;
using fixtures::SerializedFile;

namespace {

constexpr std::int32_t kTexture2D = 28;

const DefaultTreeSet& set_of(std::string_view release) {
    for (const auto& set : default_tree_sets())
        if (set.release == release) return set;
    throw std::logic_error("no default tree set " + std::string(release));
}

// A player file of `engine_version` without type trees, holding one
// Texture2D written by `tree`.
std::shared_ptr<Asset> player_file(const std::string& engine_version, const TypeTree& tree) {
    SerializedFile file;
    file.generator_version = engine_version;
    file.has_type_trees = false;
    file.types = {{.class_id = kTexture2D}};
    file.objects = {{.path_id = 1, .data = fixtures::write_object(tree, ValueRecord{{"m_Name", "moss"}})}};
    return fixtures::asset_of(file);
}

ObjectValue pointer(std::int32_t file_id, std::int64_t path_id) {
    ObjectPointer p;
    p.file_id = file_id;
    p.path_id = path_id;
    return p;
}

}  // namespace

// Three steps from 2017.3 to 5.6, five to 2018.4; 2017.4 is as near to both.
TEST(DefaultTrees, EachReleaseTakesTheNearestSet) {
    const struct {
        std::string_view version, release;
    } cases[] = {
        {"4.5.4f1", "5.6.7f1"},
        {"5.2.4f1", "5.6.7f1"},
        {"5.6.7f1", "5.6.7f1"},
        {"2017.3.0f3", "5.6.7f1"},
        {"2017.4.40f1", "2018.4.36f1"},
        {"2018.3.3f1", "2018.4.36f1"},
        {"2018.1.0f2", "2018.4.36f1"},
        {"2018.4.36f1", "2018.4.36f1"},
        {"2020.3.30f1", "2018.4.36f1"},
        {"5.x.x", "2018.4.36f1"},
        {"", "2018.4.36f1"},
        {"10", "2018.4.36f1"},
        {"5.6.x", "5.6.7f1"},
    };
    for (const auto& c : cases) EXPECT_EQ(default_tree_set(c.version).release, c.release) << c.version;
    EXPECT_EQ(&game_release_tree_set(), &set_of("2018.4.36f1"));
    EXPECT_EQ(&TypeMetadata::default_(), &default_type_metadata(game_release_tree_set()));
}

// A 5.6 Texture2D lacks fields that 2018.4 added: read by the 2018.4 tree it
// runs out of data, by its own release's tree it decodes whole.
TEST(DefaultTrees, ObjectsWithoutTreesAreReadByTheTreesOfTheirRelease) {
    for (const std::string release : {"5.6.7f1", "2018.4.36f1"}) {
        SCOPED_TRACE(release);
        const auto tree = default_type_metadata(set_of(release)).type_trees.at(kTexture2D);
        const auto asset = player_file(release, *tree);
        const ObjectInfo& texture = *asset->objects().find(1);
        EXPECT_EQ(texture.type_tree(), tree);
        EXPECT_EQ(field_of(fixtures::plain(texture.read()), "m_Name"), ObjectValue("moss"));
    }
    const auto tree_56 = default_type_metadata(set_of("5.6.7f1")).type_trees.at(kTexture2D);
    const auto mislabelled = player_file("2018.4.36f1", *tree_56);
    EXPECT_THROW(mislabelled->objects().find(1)->read(), FormatError);
}

// Files before format 14 store 4-byte path IDs in their objects' pointers,
// while the dumped trees were made with 8-byte ones: a 4.x Transform, whose
// fixed-size pointers sit among its fields, decodes whole all the same.
TEST(DefaultTrees, PointersOfFilesWith32BitPathIdsFitTheDefaultTrees) {
    constexpr std::int32_t kTransform = 4;
    const auto tree = default_type_metadata(set_of("5.6.7f1")).type_trees.at(kTransform);
    const ValueRecord transform{{"m_GameObject", pointer(1, 0x12345678)}, {"m_Father", pointer(0, 7)}};
    SerializedFile file;
    file.format = 9;
    file.generator_version = "4.5.4f1";
    file.objects = {{.path_id = 2,
                     .type_id = kTransform,
                     .class_id = kTransform,
                     .data = fixtures::write_object(*tree, transform, PathIdWidth::Bits32)}};
    const auto asset = fixtures::asset_of(file);
    const ObjectInfo& object = *asset->objects().find(2);
    const ObjectValue value = fixtures::plain(object.read());
    EXPECT_EQ(field_of(value, "m_GameObject"), pointer(1, 0x12345678));
    EXPECT_EQ(field_of(value, "m_Father"), pointer(0, 7));
    EXPECT_EQ(object.type_tree()->children.at(0).size, 8);  // PPtr<GameObject>, 12 in the dump
}
