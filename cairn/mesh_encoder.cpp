#include "cairn/mesh_encoder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "cairn/asset.hpp"
#include "cairn/blank_mesh.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_formats.hpp"
#include "cairn/object_encoder.hpp"
#include "cairn/object_info.hpp"
#include "cairn/type.hpp"
#include "cairn/vertex_attributes.hpp"
#include "cairn/vertex_format.hpp"
#include "cairn/whole_object.hpp"

namespace cairn {

namespace {

using engine::fields_of;
using namespace vertex_format;

// The most vertices 16-bit indices name, as the engine counts them.
constexpr std::uint64_t max_16bit_vertices = 65535;

std::string hex(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string release_text(EngineRelease release) {
    return std::to_string(release.major) + "." + std::to_string(release.minor);
}

std::string percent(double share) { return std::to_string(static_cast<int>(std::lround(share * 100))) + "%"; }

ObjectValue vector_value(const Vector3& v) { return ValueRecord{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

// A box as the engine stores it, a centre and a half size; a zero box for
// no vertices.
ObjectValue aabb_value(const std::optional<Bounds>& box) {
    const Bounds b = box.value_or(Bounds{});
    return ValueRecord{{"m_Center", vector_value(b.center())}, {"m_Extent", vector_value(b.extent())}};
}

// Sets the field where the record has it: the releases differ in which
// fields a record has.
void set_present(ValueRecord& record, std::string_view name, ObjectValue value) {
    if (record.contains(name)) record.set(std::string(name), std::move(value));
}

const TypeTree* child_node(const TypeTree& node, std::string_view name) {
    for (const TypeTree& field : node.children)
        if (field.name == StringValue(std::string(name))) return &field;
    return nullptr;
}

// The element node of a "vector" field of the tree.
const TypeTree& element_node(const TypeTree& root, std::string_view field) {
    const TypeTree* vector = child_node(root, field);
    if (!vector || vector->children.empty() || vector->children.front().children.size() < 2)
        throw FormatError("The donor's Mesh tree has no list field " + std::string(field));
    return vector->children.front().children[1];
}

// ---- Passes over indices ----

// The lowest and highest index (0 and 0 for none), in four runs that do
// not wait on one another; without `Lowest`, only the highest, the lowest
// left 0.
struct IndexRange {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

template <bool Lowest = true>
IndexRange index_range(std::span<const std::uint32_t> indices) {
    if (indices.empty()) return {};
    // Four runs in locals of their own, so that they stay in registers.
    IndexRange run0{indices.front(), indices.front()}, run1 = run0, run2 = run0, run3 = run0;
    const auto add = [](IndexRange& run, std::uint32_t index) {
        if constexpr (Lowest) run.low = std::min(run.low, index);
        run.high = std::max(run.high, index);
    };
    const std::uint32_t* index = indices.data();
    const std::uint32_t* const end = index + indices.size();
    for (; end - index >= 4; index += 4) {
        add(run0, index[0]);
        add(run1, index[1]);
        add(run2, index[2]);
        add(run3, index[3]);
    }
    for (; index != end; ++index) add(run0, *index);
    for (const IndexRange& run : {run1, run2, run3}) {
        run0.low = std::min(run0.low, run.low);
        run0.high = std::max(run0.high, run.high);
    }
    if constexpr (!Lowest) run0.low = 0;
    return run0;
}

bool has_nan(const Vector3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// The box of the positions the indices name, for a sub-mesh's stored box:
// its centre and half size are those of the box grown one index after
// another (MeshGeometry::bounds of a sub-mesh); none for no indices. It is
// grown in four interleaved runs that do not wait on one another. Their
// merge, led by the run of the first index, differs from the one box only
// in the sign of a zero side, which changes neither the centre nor the half
// size; but a run that meets a NaN first would drop what it meets after,
// which the one box keeps, so then the box is grown in one run.
std::optional<Bounds> indexed_box(const std::vector<Vector3>& positions, std::span<const std::uint32_t> indices) {
    if (indices.empty()) return std::nullopt;
    const auto one_run = [&] {
        Bounds box{positions[indices.front()], positions[indices.front()]};
        for (const std::uint32_t index : indices) box.add(positions[index]);
        return box;
    };
    if (indices.size() < 8) return one_run();
    // Four runs in locals of their own, so that they stay in registers.
    const auto start = [&](std::size_t at) { return Bounds{positions[indices[at]], positions[indices[at]]}; };
    Bounds run0 = start(0), run1 = start(1), run2 = start(2), run3 = start(3);
    const std::uint32_t* index = indices.data() + 4;
    const std::uint32_t* const end = indices.data() + indices.size();
    for (; end - index >= 4; index += 4) {
        run0.add(positions[index[0]]);
        run1.add(positions[index[1]]);
        run2.add(positions[index[2]]);
        run3.add(positions[index[3]]);
    }
    for (; index != end; ++index) run0.add(positions[*index]);
    Bounds box = run0;
    for (const Bounds& run : {run0, run1, run2, run3}) {
        if (has_nan(run.min)) return one_run();
        box.add(run.min);
        box.add(run.max);
    }
    return box;
}

// ---- The geometry's own checks ----

void check_length(const char* channel, std::size_t size, std::size_t vertices) {
    if (size != 0 && size != vertices)
        throw FormatError("The model mesh has " + std::to_string(size) + " " + channel + " for " +
                          std::to_string(vertices) + " vertices");
}

void check_geometry(const MeshGeometry& geometry) {
    const std::size_t n = geometry.vertex_count();
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw UnsupportedError("The model mesh has " + std::to_string(n) + " vertices, more than a mesh holds");
    check_length("normals", geometry.normals.size(), n);
    check_length("tangents", geometry.tangents.size(), n);
    check_length("colours", geometry.colors.size(), n);
    check_length("bone weights", geometry.skin.size(), n);
    for (const auto& set : geometry.uvs) check_length("UVs in a set", set.size(), n);
    // The largest index first, in a quick pass; the offending index is
    // looked for only when there is one.
    const auto& indices = geometry.indices;
    if (!indices.empty() && index_range<false>(indices).high >= n) {
        const auto past = std::ranges::find_if(indices, [n](std::uint32_t index) { return index >= n; });
        throw FormatError("The model mesh's index " + std::to_string(past - indices.begin()) + " names vertex " +
                          std::to_string(*past) + ", but it has " + std::to_string(n) + " vertices");
    }
    for (std::size_t k = 0; k < geometry.submeshes.size(); ++k) {
        const SubMeshGeometry& submesh = geometry.submeshes[k];
        if (std::uint64_t{submesh.first_index} + submesh.index_count > geometry.indices.size())
            throw FormatError("The model mesh's sub-mesh " + std::to_string(k) + " takes indices " +
                              std::to_string(submesh.first_index) + " to " +
                              std::to_string(std::uint64_t{submesh.first_index} + submesh.index_count) + ", past its " +
                              std::to_string(geometry.indices.size()) + " indices");
    }
}

// ---- The donor's bones ----

// The bone carrying most of the donor's vertex weight, and its share.
struct DominantBone {
    std::uint32_t bone = 0;
    double share = 0;
};

DominantBone dominant_bone(const MeshGeometry& donor) {
    std::vector<double> totals(donor.bone_count(), 0.0);
    double sum = 0;
    for (const auto& vertex : donor.skin) {
        for (std::size_t k = 0; k < vertex.weights.size(); ++k) {
            if (vertex.weights[k] <= 0 || vertex.bones[k] >= totals.size()) continue;
            totals[vertex.bones[k]] += vertex.weights[k];
            sum += vertex.weights[k];
        }
    }
    if (totals.empty() || sum <= 0) return {};
    const auto heaviest = std::ranges::max_element(totals);
    return {static_cast<std::uint32_t>(heaviest - totals.begin()), *heaviest / sum};
}

// ---- The encoder ----

// The number of bones the donor's m_BindPose lists, as its geometry counts
// them; 0 where the field is missing or no list, which the donor's decoding
// then reports.
std::size_t listed_bones(const ValueRecord& donor) {
    const ObjectValue* poses = donor.find("m_BindPose");
    return poses && poses->kind() == ValueKind::List ? poses->as_list().size() : 0;
}

class MeshEncoder {
public:
    MeshEncoder(const MeshDonor& donor, const MeshGeometry& geometry)
        : donor_mesh_(donor),
          info_(donor.info()),
          geometry_(geometry),
          release_(mesh_release(info_)),
          places_(mesh_formats::channel_places(release_)),
          donor_(donor.fields()) {}

    EncodedMesh encode() {
        // The donor's geometry is decoded only where the encoding reads it:
        // the skin of a donor with bones, and the channels of one without a
        // stored layout, which build_layout asks for. Any other donor is only
        // checked to decode.
        if (listed_bones(donor_) > 0)
            donor_mesh_.geometry();
        else
            donor_mesh_.check_decodes();
        check_geometry(geometry_);
        ValueRecord record = donor_;
        plan_vertex_layout();
        record.set("m_SubMeshes", index_buffer(record));
        record.set("m_VertexData", vertex_data(record));
        if (record.contains("m_Skin")) record.set("m_Skin", skin_array());
        set_present(record, "m_BindPose", donor_.at("m_BindPose"));
        set_present(record, "m_BoneNameHashes", donor_.at("m_BoneNameHashes"));
        set_present(record, "m_MeshCompression", 0);
        record.set("m_LocalAABB", aabb_value(geometry_.bounds()));
        if (!geometry_.name.empty()) record.set("m_Name", geometry_.name);
        return {encode_object(donor_mesh_.tree(), record, encode_options_for(*info_.asset)), std::move(notes_)};
    }

private:
    const MeshDonor& donor_mesh_;
    const ObjectInfo& info_;
    const MeshGeometry& geometry_;
    EngineRelease release_;
    mesh_formats::ChannelPlaces places_;
    const ValueRecord& donor_;
    std::vector<std::string> notes_;

    // The vertex channels to write, by place, with m_Channels as stored.
    VertexLayout layout_;
    ValueList channel_records_;
    bool built_layout_ = false;
    // The skin in the donor's bone numbers, one per vertex, or none.
    std::vector<BoneWeights> skin_;

    std::size_t vertex_count() const { return geometry_.vertex_count(); }

    // ---- Vertex layout ----

    const ValueRecord& donor_vertex_data() const { return fields_of(donor_.at("m_VertexData"), "m_VertexData"); }

    // The donor's own channel table where it stores vertices; a table of
    // plain channels for what the donor holds otherwise (a compressed or
    // empty donor).
    void plan_vertex_layout() {
        const ValueRecord& stored = donor_vertex_data();
        const VertexLayout donor_layout = stored_layout(stored, 0, release_);
        if (donor_layout.has(mesh_formats::position_channel)) {
            layout_ = stored_layout(stored, vertex_count(), release_);
            channel_records_ = stored.at("m_Channels").as_list();
        } else {
            build_layout();
        }
        plan_skin();
    }

    // Whether a donor without a channel table gets the channel: what its
    // geometry holds, or for a donor without vertices what the model holds.
    bool wanted(bool donor_has, bool model_has) const {
        return donor_has || (donor_geometry().vertex_count() == 0 && model_has);
    }

    const MeshGeometry& donor_geometry() const { return donor_mesh_.geometry(); }

    void build_layout() {
        built_layout_ = true;
        const std::size_t places = places_.has_blend_channels ? places_.blend_indices + 1 : places_.tangent + 1;
        std::vector<Channel> channels(places);
        std::vector<std::uint32_t> stride(3, 0);
        const auto add = [&](std::size_t place, std::uint32_t stream, Component component, std::uint32_t dimension) {
            channels[place] = {stream, stride[stream], dimension, component};
            stride[stream] += channels[place].bytes();
        };
        const MeshGeometry& donor = donor_geometry();
        add(mesh_formats::position_channel, 0, Component::Float32, 3);
        if (wanted(!donor.normals.empty(), !geometry_.normals.empty()))
            add(mesh_formats::normal_channel, 0, Component::Float32, 3);
        if (wanted(!donor.tangents.empty(), !geometry_.tangents.empty()))
            add(places_.tangent, 0, Component::Float32, 4);
        if (wanted(!donor.colors.empty(), !geometry_.colors.empty())) add(places_.color, 1, Component::UNorm8, 4);
        for (std::size_t set = 0; set < places_.uv_sets; ++set) {
            const bool donor_set = set < donor.uvs.size() && !donor.uvs[set].empty();
            const bool model_set = set < geometry_.uvs.size() && !geometry_.uvs[set].empty();
            if (wanted(donor_set, model_set)) add(places_.first_uv + set, 1, Component::Float32, 2);
        }
        if (places_.has_blend_channels && donor.bone_count() > 0) {
            add(places_.blend_weights, 2, Component::Float32, 4);
            add(places_.blend_indices, 2, Component::UInt32, 4);
        }
        // The engine's channel order within each stream is the order of
        // their places, which `add` follows.
        channel_records_.clear();
        for (const Channel& channel : channels) {
            channel_records_.push_back(ValueRecord{
                {"stream", channel.stream},
                {"offset", channel.offset},
                {"format", channel.dimension ? format_number(channel.component, release_) : 0},
                {"dimension", channel.dimension},
            });
        }
        layout_ = layout_of(std::move(channels), vertex_count());
    }

    // m_CurrentChannels (releases before 2018): a bit per channel in use.
    std::int64_t current_channels() const {
        std::int64_t mask = 0;
        for (std::size_t place = 0; place < layout_.channels.size(); ++place)
            if (layout_.has(place)) mask |= std::int64_t{1} << place;
        return mask;
    }

    // ---- Skin ----

    bool skin_in_channels() const {
        return places_.has_blend_channels && layout_.has(places_.blend_weights) && layout_.has(places_.blend_indices);
    }

    bool donor_is_skinned() const {
        return listed_bones(donor_) > 0 && (skin_in_channels() || donor_.contains("m_Skin"));
    }

    std::string bone_title(std::uint32_t bone) const {
        const auto& hashes = donor_geometry().bone_name_hashes;
        return "bone " + std::to_string(bone) + (bone < hashes.size() ? " (hash " + hex(hashes[bone]) + ")" : "");
    }

    BoneWeights bound_to(std::uint32_t bone) const {
        BoneWeights vertex;
        vertex.weights[0] = 1;
        vertex.bones[0] = bone;
        return vertex;
    }

    void plan_skin() {
        if (!donor_is_skinned()) {
            if (!geometry_.skin.empty())
                notes_.push_back("the model's bone weights left out: the donor mesh has no bones");
            return;
        }
        const DominantBone dominant = dominant_bone(donor_geometry());
        const std::string dominant_text =
            "the donor's " + bone_title(dominant.bone) +
            (dominant.share > 0 ? ", which carries " + percent(dominant.share) + " of its weight"
                                : ", the donor mesh storing no weights");
        if (geometry_.skin.empty()) {
            skin_.assign(vertex_count(), bound_to(dominant.bone));
            notes_.push_back("every vertex bound to " + dominant_text);
            return;
        }
        const std::vector<std::uint32_t> donor_bones = donor_bones_of_model();
        skin_.reserve(vertex_count());
        std::size_t unweighted = 0;
        for (const BoneWeights& model : geometry_.skin) {
            std::optional<BoneWeights> vertex = normalised(model, donor_bones);
            if (!vertex) ++unweighted;
            skin_.push_back(vertex.value_or(bound_to(dominant.bone)));
        }
        if (unweighted > 0)
            notes_.push_back(std::to_string(unweighted) + " vertices without bone weights bound to " + dominant_text);
    }

    // The donor bone of each of the model's bones, by name hash; without
    // hashes the model's bone numbers are the donor's. UnsupportedError
    // naming the weighted bones the donor lacks.
    std::vector<std::uint32_t> donor_bones_of_model() const {
        const std::size_t donor_bones = donor_geometry().bone_count();
        std::vector<bool> weighted;
        for (const auto& vertex : geometry_.skin) {
            for (std::size_t k = 0; k < vertex.weights.size(); ++k) {
                if (!(vertex.weights[k] > 0)) continue;
                if (vertex.bones[k] >= weighted.size()) weighted.resize(vertex.bones[k] + 1, false);
                weighted[vertex.bones[k]] = true;
            }
        }
        const auto& hashes = geometry_.bone_name_hashes;
        if (hashes.empty()) {
            if (weighted.size() > donor_bones)
                throw UnsupportedError("The model's skin weighs bone " + std::to_string(weighted.size() - 1) +
                                       ", but the donor mesh has " + std::to_string(donor_bones) + " bones");
            std::vector<std::uint32_t> identity(weighted.size());
            std::iota(identity.begin(), identity.end(), 0u);
            return identity;
        }
        if (weighted.size() > hashes.size())
            throw FormatError("The model's skin weighs bone " + std::to_string(weighted.size() - 1) + " of its " +
                              std::to_string(hashes.size()) + " bones");
        std::unordered_map<std::uint32_t, std::uint32_t> donor_bone;
        const auto& donor_hashes = donor_geometry().bone_name_hashes;
        for (std::uint32_t bone = 0; bone < donor_hashes.size() && bone < donor_bones; ++bone)
            donor_bone.try_emplace(donor_hashes[bone], bone);
        std::vector<std::uint32_t> out(hashes.size(), 0);
        std::vector<std::string> missing;
        for (std::size_t bone = 0; bone < hashes.size(); ++bone) {
            const auto found = donor_bone.find(hashes[bone]);
            if (found != donor_bone.end())
                out[bone] = found->second;
            else if (bone < weighted.size() && weighted[bone])
                missing.push_back(hex(hashes[bone]));
        }
        if (!missing.empty()) {
            std::string names;
            for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
            throw UnsupportedError("The model's skin weighs " + std::to_string(missing.size()) +
                                   " bones the donor mesh lacks, by name hash: " + names);
        }
        return out;
    }

    // The vertex's weights on donor bones, heaviest first, adding up to 1;
    // none when it weighs nothing.
    static std::optional<BoneWeights> normalised(const BoneWeights& model,
                                                 const std::vector<std::uint32_t>& donor_bones) {
        std::array<std::pair<float, std::uint32_t>, 4> pairs{};
        std::size_t used = 0;
        for (std::size_t k = 0; k < model.weights.size(); ++k) {
            const float weight = model.weights[k];
            if (!(weight > 0) || !std::isfinite(weight)) continue;
            const std::uint32_t bone = donor_bones[model.bones[k]];
            // Two model bones on one donor bone weigh as one.
            const auto same =
                std::find_if(pairs.begin(), pairs.begin() + used, [&](const auto& p) { return p.second == bone; });
            if (same != pairs.begin() + used)
                same->first += weight;
            else
                pairs[used++] = {weight, bone};
        }
        if (used == 0) return std::nullopt;
        // Heaviest first (at most four: an insertion sort).
        for (std::size_t k = 1; k < used; ++k)
            for (std::size_t m = k; m > 0 && pairs[m].first > pairs[m - 1].first; --m)
                std::swap(pairs[m], pairs[m - 1]);
        float sum = 0;
        for (std::size_t k = 0; k < used; ++k) sum += pairs[k].first;
        BoneWeights vertex;
        for (std::size_t k = 0; k < used; ++k) {
            vertex.weights[k] = pairs[k].first / sum;
            vertex.bones[k] = pairs[k].second;
        }
        return vertex;
    }

    // m_Skin: a BoneInfluence record per vertex where the release keeps the
    // skin there; empty otherwise.
    ValueList skin_array() const {
        ValueList list;
        if (skin_in_channels() || skin_.empty()) return list;
        static constexpr std::array<const char*, 4> weight_names{"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static constexpr std::array<const char*, 4> bone_names{"boneIndex[0]", "boneIndex[1]", "boneIndex[2]",
                                                               "boneIndex[3]"};
        list.reserve(skin_.size());
        for (const BoneWeights& vertex : skin_) {
            ValueRecord influence;
            influence.reserve(8);
            for (std::size_t k = 0; k < 4; ++k) influence.append(weight_names[k], vertex.weights[k]);
            for (std::size_t k = 0; k < 4; ++k) influence.append(bone_names[k], vertex.bones[k]);
            list.push_back(std::move(influence));
        }
        return list;
    }

    // ---- Vertex data ----

    // Writes the channel at `place` from `value_of`(vertex), four
    // components of which the channel takes as many as its dimension. The
    // usual number types are written by a loop of their own, without a
    // switch per component: 32-bit floats copied as they stand (the data
    // is little-endian) and half floats.
    template <class ValueOf>
    void write_channel(Bytes& data, std::size_t place, ValueOf&& value_of) const {
        if (!layout_.has(place)) return;
        const Channel& channel = layout_.channels[place];
        const std::uint32_t used = std::min<std::uint32_t>(channel.dimension, 4);
        if (std::endian::native == std::endian::little && channel.component == Component::Float32) {
            switch (used) {
            case 1: return copy_floats<1>(data, channel, value_of);
            case 2: return copy_floats<2>(data, channel, value_of);
            case 3: return copy_floats<3>(data, channel, value_of);
            default: return copy_floats<4>(data, channel, value_of);
            }
        }
        if (channel.component == Component::Float16)
            return write_each(data, channel, value_of,
                              [](std::uint8_t* p, float value) { store_u16(p, float_to_half(value)); });
        const Component component = channel.component;
        write_each(data, channel, value_of,
                   [component](std::uint8_t* p, float value) { write_component(p, component, value); });
    }

    // Each vertex's first `Used` components as 32-bit floats.
    template <std::uint32_t Used, class ValueOf>
    void copy_floats(Bytes& data, const Channel& channel, ValueOf& value_of) const {
        const Stream& stream = layout_.streams[channel.stream];
        std::uint8_t* vertex = data.data() + stream.offset + channel.offset;
        for (std::size_t i = 0; i < vertex_count(); ++i, vertex += stream.stride) {
            const std::array<float, 4> value = value_of(i);
            std::memcpy(vertex, value.data(), Used * sizeof(float));
        }
    }

    // Each vertex's components as `store` writes one.
    template <class ValueOf, class Store>
    void write_each(Bytes& data, const Channel& channel, ValueOf& value_of, Store store) const {
        const Stream& stream = layout_.streams[channel.stream];
        const std::uint32_t step = component_bytes(channel.component);
        const std::uint32_t used = std::min<std::uint32_t>(channel.dimension, 4);
        std::uint8_t* vertex = data.data() + stream.offset + channel.offset;
        for (std::size_t i = 0; i < vertex_count(); ++i, vertex += stream.stride) {
            const std::array<float, 4> value = value_of(i);
            for (std::uint32_t k = 0; k < used; ++k) store(vertex + k * step, value[k]);
        }
    }

    // Writes the channel at `place` with one value for every vertex, its
    // bytes made once.
    void write_constant(Bytes& data, std::size_t place, const std::array<float, 4>& value) const {
        if (!layout_.has(place)) return;
        const Channel& channel = layout_.channels[place];
        const Stream& stream = layout_.streams[channel.stream];
        const std::uint32_t step = component_bytes(channel.component);
        const std::uint32_t used = std::min<std::uint32_t>(channel.dimension, 4);
        std::array<std::uint8_t, 4 * sizeof(float)> bytes{};
        for (std::uint32_t k = 0; k < used; ++k) write_component(bytes.data() + k * step, channel.component, value[k]);
        std::uint8_t* vertex = data.data() + stream.offset + channel.offset;
        for (std::size_t i = 0; i < vertex_count(); ++i, vertex += stream.stride)
            std::memcpy(vertex, bytes.data(), used * step);
    }

    bool has_model_uvs(std::size_t set) const { return set < geometry_.uvs.size() && !geometry_.uvs[set].empty(); }

    Bytes vertex_bytes() {
        Bytes data(layout_.bytes, 0);
        const auto& p = geometry_.positions;
        write_channel(data, mesh_formats::position_channel, [&](std::size_t i) {
            return std::array<float, 4>{p[i].x, p[i].y, p[i].z, 1};
        });

        const bool normals_wanted =
            layout_.has(mesh_formats::normal_channel) || (layout_.has(places_.tangent) && geometry_.tangents.empty());
        std::vector<Vector3> computed_normals;
        if (normals_wanted && geometry_.normals.empty()) {
            computed_normals = compute_normals(geometry_);
            if (layout_.has(mesh_formats::normal_channel))
                notes_.push_back("normals computed, smoothed within " +
                                 std::to_string(static_cast<int>(default_smoothing_angle)) + "°: the model has none");
        }
        const std::vector<Vector3>& normals = geometry_.normals.empty() ? computed_normals : geometry_.normals;
        write_channel(data, mesh_formats::normal_channel, [&](std::size_t i) {
            return std::array<float, 4>{normals[i].x, normals[i].y, normals[i].z, 0};
        });

        std::vector<Vector4> computed_tangents;
        if (layout_.has(places_.tangent) && geometry_.tangents.empty()) {
            computed_tangents =
                compute_tangents(geometry_, normals, has_model_uvs(0) ? geometry_.uvs[0] : std::vector<Vector2>{});
            notes_.push_back(has_model_uvs(0) ? "tangents computed from the normals and UV set 0: the model has none"
                                              : "tangents made square to the normals: the model has neither tangents "
                                                "nor UVs");
        }
        const std::vector<Vector4>& tangents = geometry_.tangents.empty() ? computed_tangents : geometry_.tangents;
        write_channel(data, places_.tangent, [&](std::size_t i) {
            return std::array<float, 4>{tangents[i].x, tangents[i].y, tangents[i].z, tangents[i].w};
        });

        if (layout_.has(places_.color) && geometry_.colors.empty()) {
            notes_.push_back("colours white: the model has none");
            const Color white;
            write_constant(data, places_.color, {white.r, white.g, white.b, white.a});
        } else {
            write_channel(data, places_.color, [&](std::size_t i) {
                const Color& c = geometry_.colors[i];
                return std::array<float, 4>{c.r, c.g, c.b, c.a};
            });
        }
        for (std::size_t set = 0; set < places_.uv_sets; ++set) {
            if (!layout_.has(places_.first_uv + set)) continue;
            if (!has_model_uvs(set)) {
                notes_.push_back("UV set " + std::to_string(set) + " zero: the model has none");
                continue;  // the bytes are zero already
            }
            const auto& uv = geometry_.uvs[set];
            write_channel(data, places_.first_uv + set, [&](std::size_t i) {
                return std::array<float, 4>{uv[i].x, uv[i].y, 0, 0};
            });
        }
        if (skin_in_channels() && !skin_.empty()) {
            // A channel of fewer than four weights keeps the heaviest, made
            // to add up to 1 again.
            const std::uint32_t kept = std::min<std::uint32_t>(layout_.channels[places_.blend_weights].dimension, 4);
            write_channel(data, places_.blend_weights, [&](std::size_t i) {
                std::array<float, 4> w = skin_[i].weights;
                const float sum = std::accumulate(w.begin(), w.begin() + kept, 0.0f);
                for (std::uint32_t k = 0; k < 4; ++k) w[k] = k < kept && sum > 0 ? w[k] / sum : 0;
                return w;
            });
            write_channel(data, places_.blend_indices, [&](std::size_t i) {
                const auto& b = skin_[i].bones;
                return std::array<float, 4>{static_cast<float>(b[0]), static_cast<float>(b[1]),
                                            static_cast<float>(b[2]), static_cast<float>(b[3])};
            });
        }
        return data;
    }

    ObjectValue vertex_data(const ValueRecord& blank) {
        ValueRecord record = fields_of(blank.at("m_VertexData"), "m_VertexData");
        record.set("m_VertexCount", static_cast<std::int64_t>(vertex_count()));
        record.set("m_Channels", channel_records_);
        if (built_layout_) set_present(record, "m_CurrentChannels", current_channels());
        record.set("m_DataSize", vertex_bytes());
        return record;
    }

    // ---- Index buffer and sub-meshes ----

    std::uint32_t index_bytes() const {
        if (vertex_count() <= max_16bit_vertices) return 2;
        if (donor_.contains("m_IndexFormat")) return 4;
        throw UnsupportedError("The model mesh has " + std::to_string(vertex_count()) + " vertices, more than the " +
                               std::to_string(max_16bit_vertices) + " that 16-bit indices name, and engine " +
                               release_text(release_) + " has no 32-bit indices");
    }

    // Writes the indices little-endian as `Index` at `out`.
    template <class Index>
    static void store_indices(std::span<const std::uint32_t> indices, std::uint8_t* out) {
        for (const std::uint32_t index : indices) {
            if constexpr (sizeof(Index) == 4)
                store_u32(out, index);
            else
                store_u16(out, static_cast<std::uint16_t>(index));
            out += sizeof(Index);
        }
    }

    // A sub-mesh record of the donor's shape: the donor's own where it has
    // one at that place (or its last), else the tree's zero sub-mesh.
    ValueRecord submesh_template(std::size_t place) const {
        const ValueList& donor_submeshes = donor_.at("m_SubMeshes").as_list();
        if (!donor_submeshes.empty())
            return fields_of(donor_submeshes[std::min(place, donor_submeshes.size() - 1)], "A donor sub-mesh");
        return zero_value(element_node(donor_mesh_.tree(), "m_SubMeshes")).as_record();
    }

    // Sets m_IndexFormat and m_IndexBuffer in `record` and gives the
    // sub-meshes, laid one after the other in the buffer.
    ValueList index_buffer(ValueRecord& record) const {
        const std::uint32_t width = index_bytes();
        set_present(record, "m_IndexFormat",
                    width == 4 ? mesh_formats::index_format_32bit : mesh_formats::index_format_16bit);
        std::uint64_t total = 0;
        for (const auto& submesh : geometry_.submeshes) total += submesh.index_count;
        // Sub-meshes count their first byte in 32 bits.
        if (total * width > std::numeric_limits<std::uint32_t>::max())
            throw UnsupportedError("The model mesh's " + std::to_string(total) + " indices take more than 4 GiB");
        Bytes buffer(total * width);
        std::uint8_t* out = buffer.data();
        ValueList submeshes;
        std::uint64_t first = 0;
        for (std::size_t place = 0; place < geometry_.submeshes.size(); ++place) {
            const SubMeshGeometry& submesh = geometry_.submeshes[place];
            const auto indices = std::span(geometry_.indices).subspan(submesh.first_index, submesh.index_count);
            if (width == 4)
                store_indices<std::uint32_t>(indices, out);
            else
                store_indices<std::uint16_t>(indices, out);
            out += indices.size() * width;
            const IndexRange range = index_range(indices);
            ValueRecord entry = submesh_template(place);
            set_present(entry, "firstByte", static_cast<std::int64_t>(first * width));
            set_present(entry, "indexCount", submesh.index_count);
            set_present(entry, "topology", static_cast<std::int64_t>(submesh.topology));
            set_present(entry, "baseVertex", 0);
            set_present(entry, "firstVertex", range.low);
            set_present(entry, "vertexCount", indices.empty() ? 0 : range.high - range.low + 1);
            set_present(entry, "localAABB", aabb_value(indexed_box(geometry_.positions, indices)));
            submeshes.push_back(std::move(entry));
            first += submesh.index_count;
        }
        record.set("m_IndexBuffer", std::move(buffer));
        return submeshes;
    }
};

}  // namespace

namespace {

void require_mesh(const ObjectInfo& donor) {
    if (donor.type() != "Mesh") throw FormatError("Cannot encode a mesh as " + object_title(donor) + ": it is no mesh");
}

}  // namespace

ValueRecord donor_fields(const ObjectValue& donor_mesh) {
    const ValueRecord& donor = fields_of(donor_mesh, "A donor Mesh object");
    ValueRecord fields = blank_mesh_record(donor);
    for (const char* bones : {"m_BindPose", "m_BoneNameHashes"})
        if (const ObjectValue* kept = donor.find(bones)) fields.set(bones, *kept);
    return fields;
}

MeshDonor::MeshDonor(const ObjectInfo& info, WholeObject whole, Decodes decodes)
    : info_(&info), tree_(whole.tree), decodes_(decodes) {
    require_mesh(info);
    fields_ = std::make_shared<const ValueRecord>(donor_fields(whole.value));
    whole_ = std::move(whole);
}

MeshDonor::MeshDonor(const ObjectInfo& info, std::shared_ptr<const ValueRecord> fields, SharedBytes stored,
                     Decodes decodes)
    : info_(&info), tree_(info.type_tree()), fields_(std::move(fields)), stored_(std::move(stored)), decodes_(decodes) {
    require_mesh(info);
}

const WholeObject& MeshDonor::whole() const {
    if (!whole_) whole_ = stored_.size() > 0 ? decode_whole(*info_, stored_) : decode_whole(*info_);
    return *whole_;
}

const MeshGeometry& MeshDonor::geometry() const {
    if (!geometry_) geometry_ = decode_mesh(whole().value, mesh_release(*info_));
    return *geometry_;
}

void MeshDonor::check_decodes() const {
    if (!geometry_ && decodes_ == Decodes::unchecked) outline_mesh(*info_, whole().value);
}

EncodedMesh encode_mesh_as(const MeshDonor& donor, const MeshGeometry& geometry) {
    return MeshEncoder(donor, geometry).encode();
}

EncodedMesh encode_mesh_as(const ObjectInfo& donor, const MeshGeometry& geometry) {
    // A donor of another type is refused before anything is decoded.
    require_mesh(donor);
    return encode_mesh_as(MeshDonor(donor, decode_whole(donor)), geometry);
}

}  // namespace cairn
