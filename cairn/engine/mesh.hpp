// Meshes, their sub-meshes and vertex data, and the component that shows one.
#pragma once

#include "cairn/engine/component.hpp"

namespace cairn::engine {

// Each accessor looks up its own field when it is called. A record without m_Shapes can still be
// wrapped and read, and only `shapes` throws NotFoundError.
class Mesh : public Object {
    CAIRN_WRAPPER(Mesh, Object)
    CAIRN_ACCESSOR(usage_flags, "m_MeshUsageFlags")
    CAIRN_ACCESSOR(keep_indices, "m_KeepIndices")
    CAIRN_ACCESSOR(baked_convex_collision_mesh, "m_BakedConvexCollisionMesh")
    CAIRN_ACCESSOR(baked_triangle_collision_mesh, "m_BakedTriangleCollisionMesh")
    CAIRN_ACCESSOR(compressed_mesh, "m_CompressedMesh")
    CAIRN_ACCESSOR(is_readable, "m_IsReadable")
    CAIRN_ACCESSOR(localAABB, "m_LocalAABB")
    CAIRN_ACCESSOR(root_bone_name_hash, "m_RootBoneNameHash")
    CAIRN_ACCESSOR(mesh_compression, "m_MeshCompression")
    CAIRN_ACCESSOR(bone_name_hashes, "m_BoneNameHashes")
    CAIRN_ACCESSOR(bind_pose, "m_BindPose")
    CAIRN_ACCESSOR(shapes, "m_Shapes")
    CAIRN_ACCESSOR(skin, "m_Skin")
    CAIRN_ACCESSOR(submeshes, "m_SubMeshes")
    CAIRN_ACCESSOR(keep_vertices, "m_KeepVertices")
    CAIRN_ACCESSOR(index_buffer, "m_IndexBuffer")
    CAIRN_ACCESSOR(vertex_data, "m_VertexData")
};

// The field names here have no "m_" prefix, even for `localAABB`, which Mesh reads from
// m_LocalAABB. The inherited `name` gives an empty text when the record has no m_Name.
class SubMesh : public Object {
    CAIRN_WRAPPER(SubMesh, Object)
    CAIRN_ACCESSOR(first_byte, "firstByte")
    CAIRN_ACCESSOR(first_vertex, "firstVertex")
    CAIRN_ACCESSOR(index_count, "indexCount")
    CAIRN_ACCESSOR(localAABB, "localAABB")
    CAIRN_ACCESSOR(topology, "topology")
    CAIRN_ACCESSOR(vertex_count, "vertexCount")
};

// `data` reads the field m_DataSize and returns whatever value is stored there, without converting
// it.
class VertexData : public Object {
    CAIRN_WRAPPER(VertexData, Object)
    CAIRN_ACCESSOR(channels, "m_Channels")
    CAIRN_ACCESSOR(current_channels, "m_CurrentChannels")
    CAIRN_ACCESSOR(data, "m_DataSize")
    CAIRN_ACCESSOR(vertex_count, "m_VertexCount")
};

// `game_object` hides Component's accessor of the same name. Neither is virtual, but both read
// m_GameObject, so a call through either type gives the same value.
class MeshFilter : public Component {
    CAIRN_WRAPPER(MeshFilter, Component)
    CAIRN_ACCESSOR(game_object, "m_GameObject")
    CAIRN_ACCESSOR(mesh, "m_Mesh")
};

}  // namespace cairn::engine
