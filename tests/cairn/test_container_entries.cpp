#include <gtest/gtest.h>

#include <functional>

#include "cairn/asset.hpp"
#include "cairn/class_ids.hpp"
#include "cairn/container_entries.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/selected_fields.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/serialized_writer.hpp"

using namespace cairn;

namespace {

// A mech with meshes and weapon prefabs, so that the container lists
// meshes and prefabs and the preload table their objects.
fixtures::MechBundle mech() {
    fixtures::MechBundle bundle;
    bundle.meshes = {{"mk2_head", {8, 36, 1, 1}}, {"mk2_leftarm_gun_eh1", {8, 12, 1, 0}}};
    bundle.weapons = {{"chrPrfWeap_mk2_leftarm_gun_eh1", "", {{"gun_barrel", "mk2_leftarm_gun_eh1"}}}};
    return bundle;
}

// The mech's serialized file after `change`, as a bundle.
Bytes bundleOf(const fixtures::MechBundle& bundle, const std::function<void(fixtures::SerializedFile&)>& change) {
    fixtures::SerializedFile file = bundle.serialized_file();
    change(file);
    return fixtures::UnityFS::of({{bundle.asset_name, file.build()}}).bytes();
}

struct Loaded {
    std::shared_ptr<AssetBundle> bundle;
    const ObjectInfo* assetBundle = nullptr;
};

Loaded load(const Bytes& bytes) {
    Loaded loaded{cairn::load(std::make_shared<MemoryStream>(bytes, "/nonexistent-test-dir/mech.bundle")), nullptr};
    for (const ObjectInfo& info : loaded.bundle->assets.front()->objects())
        if (info.class_id == class_ids::asset_bundle) loaded.assetBundle = &info;
    return loaded;
}

std::string outcome(const std::function<void()>& read) {
    try {
        read();
    } catch (const Error& failure) {
        return explain_failure(failure);
    }
    return "reads";
}

fixtures::TreeNode& childNamed(fixtures::TreeNode& node, const std::string& name) {
    for (fixtures::TreeNode& child : node.children)
        if (child.name == name) return child;
    throw std::invalid_argument("no child " + name);
}

}  // namespace

// Each entry is the path and the asset of the element the whole object
// holds, and only the two fields are decoded.
TEST(AssetBundleIndex, GivesEachContainerEntrysPathAndAssetAsTheWholeObjectHoldsThem) {
    const Loaded loaded = load(mech().bytes());
    ASSERT_TRUE(loaded.assetBundle);
    const ObjectValue whole = loaded.assetBundle->read();
    const ValueList& elements = field_of(whole, "m_Container").as_list();

    const AssetBundleIndex index = read_asset_bundle_index(*loaded.assetBundle);
    ASSERT_TRUE(index.entries);
    ASSERT_EQ(index.entries->size(), elements.size());
    ASSERT_EQ(elements.size(), 3);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const ContainerEntry& entry = (*index.entries)[i];
        EXPECT_EQ(std::string(entry.path.begin(), entry.path.end()), string_bytes(elements[i].as_pair().first)) << i;
        ASSERT_TRUE(entry.asset) << i;
        EXPECT_EQ(*entry.asset, field_of(elements[i].as_pair().second, "asset").as_pointer()) << i;
    }
    const ValueRecord& fields = index.object.as_record();
    EXPECT_EQ(fields.size(), 2);
    EXPECT_EQ(fields.at("m_AssetBundleName"), field_of(whole, "m_AssetBundleName"));
}

// A container of another layout is decoded as it stands, and the index has
// no entries of its own.
TEST(AssetBundleIndex, AnotherContainerLayoutIsLeftAsDecoded) {
    const Bytes bytes = bundleOf(mech(), [](fixtures::SerializedFile& file) {
        for (fixtures::TypeRecord& type : file.types)
            if (type.class_id == class_ids::asset_bundle)
                childNamed(childNamed(childNamed(childNamed(type.tree, "m_Container"), "Array"), "data"), "second")
                    .children.back()
                    .name = "target";
    });
    const Loaded loaded = load(bytes);
    const AssetBundleIndex index = read_asset_bundle_index(*loaded.assetBundle);
    EXPECT_FALSE(index.entries);
    SelectedFields fields({{"m_AssetBundleName"}, {"m_Container"}});
    EXPECT_EQ(index.object, fields.decode(*loaded.assetBundle, loaded.assetBundle->shared_stored()));
    EXPECT_TRUE(field_of(field_of(index.object, "m_Container").as_list().front().as_pair().second, "target").kind() ==
                ValueKind::Pointer);
}

// An object stored short fails as reading it whole fails, wherever the
// bytes end: in its preload table, in its container or after it.
TEST(AssetBundleIndex, AnObjectCutShortFailsAsItsWholeReadingFails) {
    for (const double kept : {0.3, 0.7, 0.99}) {
        const Bytes bytes = bundleOf(mech(), [&](fixtures::SerializedFile& file) {
            for (fixtures::ObjectRecord& object : file.objects)
                if (file.types[object.type_index].class_id == class_ids::asset_bundle)
                    object.data.resize(std::size_t(double(object.data.size()) * kept));
        });
        const Loaded loaded = load(bytes);
        const std::string expected = outcome([&] { loaded.assetBundle->read(); });
        EXPECT_NE(expected, "reads") << kept;
        EXPECT_EQ(outcome([&] { read_asset_bundle_index(*loaded.assetBundle); }), expected) << kept;
    }
}
