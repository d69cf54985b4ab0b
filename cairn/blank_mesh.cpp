#include "cairn/blank_mesh.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "cairn/asset.hpp"
#include "cairn/engine/mesh.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/whole_object.hpp"

namespace cairn {

namespace {

using engine::fields_of;
using Change = ObjectValue (*)(const ObjectValue&);

struct FieldChange {
    std::string_view field;
    Change change;
};

// The value's zero of the same shape: numbers 0, text and byte runs and
// lists empty, nothing for a pointer, records and pairs made of zeros.
ObjectValue zeroed(const ObjectValue& value) {
    switch (value.kind()) {
    case ValueKind::Boolean: return false;
    case ValueKind::Integer: return 0;
    case ValueKind::Float: return 0.0;
    case ValueKind::Text: return std::string();
    case ValueKind::Bytes: return Bytes();
    case ValueKind::List: return ValueList();
    case ValueKind::Pair: return ValuePair{zeroed(value.as_pair().first), zeroed(value.as_pair().second)};
    case ValueKind::Record:
    case ValueKind::Wrapper: {
        ValueRecord record;
        for (const auto& [name, field] : fields_of(value, "the value")) record.append(name, zeroed(field));
        return record;
    }
    case ValueKind::Nothing:
    case ValueKind::Pointer: break;
    }
    return ObjectValue();
}

// The record with the changes made to those of their fields it has; the
// engine releases differ in which fields a record has. A changed field is
// never copied: its geometry would only be dropped again.
ValueRecord changed(const ValueRecord& record, std::span<const FieldChange> changes) {
    ValueRecord result;
    result.reserve(record.size());
    for (const auto& [name, value] : record) {
        const auto change = std::ranges::find(changes, name, &FieldChange::field);
        result.append(name, change == changes.end() ? value : change->change(value));
    }
    return result;
}

ObjectValue changed(const ObjectValue& record, std::span<const FieldChange> changes) {
    return changed(fields_of(record, "a changed field"), changes);
}

// A sub-mesh as a zero-length range: no indices, no vertices, zero bounds.
ObjectValue zero_length_submesh(const ObjectValue& submesh) {
    static constexpr std::array kRange{
        FieldChange{"firstByte", zeroed},   FieldChange{"indexCount", zeroed},  FieldChange{"baseVertex", zeroed},
        FieldChange{"firstVertex", zeroed}, FieldChange{"vertexCount", zeroed}, FieldChange{"localAABB", zeroed},
    };
    return changed(submesh, kRange);
}

// Keeps the count: three sub-meshes give three zero-length ones, where zeroed would give an empty
// list.
ObjectValue zero_length_submeshes(const ObjectValue& submeshes) {
    ValueList list;
    for (const auto& submesh : submeshes.as_list()) list.push_back(zero_length_submesh(submesh));
    return list;
}

// No vertices; the channel layout stays.
ObjectValue empty_vertex_data(const ObjectValue& vertex_data) {
    static constexpr std::array kVertices{FieldChange{"m_VertexCount", zeroed}, FieldChange{"m_DataSize", zeroed}};
    return changed(vertex_data, kVertices);
}

// Every packed vector of the compressed mesh without items; their bit
// sizes and ranges, and the UV layout, stay.
ObjectValue empty_compressed_mesh(const ObjectValue& compressed_mesh) {
    static constexpr std::array kItems{FieldChange{"m_NumItems", zeroed}, FieldChange{"m_Data", zeroed}};
    const ValueRecord& original = fields_of(compressed_mesh, "m_CompressedMesh");
    ValueRecord record = original;
    for (const auto& [name, field] : original)
        if (field.kind() == ValueKind::Record) record.set(name, changed(field, kItems));
    return record;
}

constexpr std::array kBlankMesh{
    FieldChange{"m_SubMeshes", zero_length_submeshes},
    FieldChange{"m_Shapes", zeroed},
    FieldChange{"m_BindPose", zeroed},
    FieldChange{"m_BoneNameHashes", zeroed},
    FieldChange{"m_BonesAABB", zeroed},
    FieldChange{"m_VariableBoneCountWeights", zeroed},
    FieldChange{"m_Skin", zeroed},
    FieldChange{"m_IndexBuffer", zeroed},
    FieldChange{"m_VertexData", empty_vertex_data},
    FieldChange{"m_CompressedMesh", empty_compressed_mesh},
    FieldChange{"m_LocalAABB", zeroed},
    FieldChange{"m_BakedConvexCollisionMesh", zeroed},
    FieldChange{"m_BakedTriangleCollisionMesh", zeroed},
    FieldChange{"m_StreamData", zeroed},
};

}  // namespace

ValueRecord blank_mesh_record(const ValueRecord& donor) { return changed(donor, kBlankMesh); }

Bytes make_blank_mesh(const ObjectValue& donor_mesh, const TypeTree& tree, const EncodeOptions& options) {
    const auto* mesh =
        donor_mesh.kind() == ValueKind::Wrapper ? dynamic_cast<const engine::Mesh*>(&donor_mesh.as_wrapper()) : nullptr;
    if (!mesh) throw FormatError("Cannot make a blank mesh of " + describe(donor_mesh) + ": it is no mesh");
    return encode_object(tree, blank_mesh_record(mesh->record()), options);
}

Bytes make_blank_mesh(const ObjectInfo& donor_mesh, const WholeObject& donor) {
    return make_blank_mesh(donor.value, *donor.tree, encode_options_for(*donor_mesh.asset));
}

Bytes make_blank_mesh(const ObjectInfo& donor_mesh) { return make_blank_mesh(donor_mesh, decode_whole(donor_mesh)); }

}  // namespace cairn
