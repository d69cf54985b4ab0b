// Decodes every object of a serialized file, or of every asset of a bundle
// when the bytes start like one: whole, up to its name, and by the fields a
// load reads of it (which must come out as the whole decoding's, or fail as
// it fails), and for a mesh its summary straight from the bytes (which, when
// it gives one, must be what the decoded fields give); the geometry of every mesh, encoded again into the mesh's own
// layout and written as a glTF scene, and its outline; the image of every
// texture, decoded and replaced by a small picture.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/mesh_encoder.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cairn/selected_fields.hpp"
#include "cairn/texture_data.hpp"
#include "cairn/texture_replace.hpp"
#include "fuzz_common.hpp"
#include "model/gltf_writer.hpp"

namespace {

constexpr std::int32_t kMeshClassId = 43;
constexpr std::int32_t kTexture2DClassId = 28;

// The object's name as `decode` gives it, or the failure's message.
template <typename Decode>
std::string name_or_failure(Decode&& decode) {
    try {
        const cairn::ObjectValue value = decode();
        const cairn::ObjectValue* name = cairn::engine::fields_of(value, "object").find("m_Name");
        return name ? "name " + cairn::repr(*name) : "no name";
    } catch (const cairn::Error& failure) {
        return failure.what();
    }
}

// A mesh summary as text, so that NaN bounds compare equal to themselves.
std::string summary_text(const cairn::MeshSummary& summary) {
    std::string text = summary.name + "|" + (summary.stream_path ? "+" + *summary.stream_path : "-") + "|" +
                       std::to_string(summary.outline.submesh_count) + "|" + std::to_string(summary.outline.bone_count);
    if (const auto& box = summary.outline.bounds)
        for (const float value : {box->min.x, box->min.y, box->min.z, box->max.x, box->max.y, box->max.z})
            text += "|" + std::to_string(value);
    return text;
}

// What a load makes of the mesh's decoded fields, or nothing when reading
// them fails.
std::optional<std::string> decoded_summary(cairn::SelectedFields& outlines, const cairn::ObjectInfo& info,
                                           const cairn::SharedBytes& stored) {
    try {
        const cairn::ObjectValue decoded = outlines.decode(info, stored);
        cairn::MeshSummary summary;
        summary.name = cairn::string_bytes(cairn::engine::wrapper_for<cairn::engine::Object>(decoded, "name").name());
        if (const auto* stream = cairn::engine::fields_of(decoded, "mesh").find("m_StreamData"))
            summary.stream_path = cairn::string_bytes(cairn::engine::fields_of(*stream, "stream").at("path"));
        summary.outline = cairn::outline_mesh(info, decoded);
        return summary_text(summary);
    } catch (const cairn::Error&) {
        return std::nullopt;
    }
}

void decode_every_object(cairn::Asset& asset) {
    if (asset.is_resource()) return;
    cairn::SelectedFields names({{"m_Name"}});
    cairn::SelectedFields outlines(cairn::outline_fields());
    cairn::MeshSummarizer summaries;
    for (cairn::ObjectInfo& info : asset.objects()) {
        std::optional<cairn::SharedBytes> stored;
        fuzz::tolerate_failures([&] { stored = info.shared_stored(); });
        if (stored) {
            const std::string whole = name_or_failure([&] { return info.read(); });
            if (whole != name_or_failure([&] { return names.decode(info, *stored); })) std::abort();
            if (info.class_id == kMeshClassId) {
                const std::optional<cairn::MeshSummary> summary = summaries.summarize(info, *stored);
                if (summary && summary_text(*summary) != decoded_summary(outlines, info, *stored)) std::abort();
            }
        }
        // How objects that the whole tree does not fit are named.
        fuzz::tolerate_failures([&] { (void)info.read_leading_field(*info.type_tree(), "m_Name"); });
        if (info.class_id == kMeshClassId)
            fuzz::tolerate_failures([&] {
                const cairn::MeshGeometry mesh = cairn::decode_mesh(info);
                fuzz::tolerate_failures([&] { (void)cairn::encode_mesh_as(info, mesh); });
                (void)model::gltf_bytes({{"mesh", mesh, {}}}, model::GltfContainer::Binary);
            });
        if (info.class_id == kTexture2DClassId) {
            fuzz::tolerate_failures([&] { (void)cairn::decode_texture(info.read()); });
            static const cairn::RgbaImage picture{4, 4, cairn::Bytes(64, 200)};
            fuzz::tolerate_failures([&] { (void)cairn::replace_texture(info, picture, {.threads = 1}); });
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::tolerate_failures([&] {
        if (size >= 5 && std::memcmp(data, "Unity", 5) == 0) {
            const auto bundle = cairn::load(fuzz::stream_of(data, size));
            for (const auto& asset : bundle->assets) fuzz::tolerate_failures([&] { decode_every_object(*asset); });
        } else {
            const auto asset = cairn::Asset::from_file(fuzz::stream_of(data, size));
            decode_every_object(*asset);
        }
    });
    return 0;
}
