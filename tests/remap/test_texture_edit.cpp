/*
 * Takes two textures through a replacement, from a donor bundle built on disk to the written
 * bundle read back. Both get the same picture, which becomes a TextureEdit and then a bundle
 * replacement. The bytes are checked twice: in the edits, where streamed and inline textures
 * differ, and after reloading, where both must decode to the picture.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "cairn/asset.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/object_info.hpp"
#include "cairn/texture_data.hpp"
#include "cairn/whole_object.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/texture_fixture.hpp"
#include "remap/bundle_export.h"
#include "remap/byte_arrays.h"

namespace fs = std::filesystem;

namespace {

// A streamed texture's edit writes the patched bundle with the image read
// back through the resource node, and gives the package the object with the
// image inline; an inline texture's package form is its bundle form.
TEST(TextureEdit, WritesTheBundleStreamedAndThePackageInline) {
    // The process ID in the name keeps test runs going on at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("remap-texture-edit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const cairn::Bytes stored = fixtures::stored_pixels(fixtures::TextureFormat::RGBA32, 2, 2, cairn::Bytes(16, 40));
    fixtures::write_file(
        dir / "donor.bundle",
        fixtures::texture_bundle({{.name = "body_albedo", .width = 2, .height = 2, .image = stored, .streamed = true},
                                  {.name = "body_mask", .image = {1, 2, 3, 4}}}));
    const auto donor = openDonorBundle(QString::fromStdString((dir / "donor.bundle").string()));
    // 4 x 4 pixels of 4 bytes make 64, against 16 for the stored 2 x 2 image, so size and content
    // both show whether the replacement took effect.
    const cairn::RgbaImage picture{4, 4, cairn::Bytes(64, 200)};

    std::vector<TextureEdit> edits;
    // The IDs follow the order of the fixture's list: 1 is the streamed texture, 2 the inline one.
    for (const std::int64_t pathId : {1, 2}) {
        const cairn::ObjectInfo& info = *donor->assets.front()->objects().find(pathId);
        const TextureRecord record{.name = pathId == 1 ? "body_albedo" : "body_mask",
                                   .pathId = pathId,
                                   .typeId = info.type_id,
                                   .assetFile = fixtures::texture_asset_name};
        edits.push_back(textureEditOf(record, "images/newmech_body.png", cairn::replace_texture(info, picture)));
    }
    EXPECT_EQ(edits[0].streamedBytes.size(), 64);
    EXPECT_TRUE(edits[1].streamedBytes.isEmpty());
    EXPECT_EQ(edits[1].packageBytes, edits[1].bytes);

    // Decodes with the layout of object 1, so pass it only bytes made for that object.
    const auto inlineImage = [&](const QByteArray& bytes) {
        const auto value = cairn::decode_data(*donor->assets.front()->objects().find(1), bytesOf(bytes));
        return cairn::decode_texture(value).rgba;
    };
    EXPECT_EQ(inlineImage(edits[0].packageBytes), picture.rgba);

    const fs::path out = dir / "out.bundle";
    cairn::write_bundle(*donor, {bundleReplacement(edits[0]), bundleReplacement(edits[1])}, out);
    const auto written = cairn::load(std::make_shared<cairn::FileStream>(out.string()));
    for (const std::int64_t pathId : {1, 2})
        EXPECT_EQ(cairn::decode_texture(written->assets.front()->objects().find(pathId)->read()).rgba, picture.rgba);
    fs::remove_all(dir);
}

}  // namespace
