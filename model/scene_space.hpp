// Where a model's coordinates come from and how they reach the engine's
// space: left-handed, Y up, metres.
#pragma once

#include <assimp/matrix4x4.h>
#include <assimp/scene.h>

#include <filesystem>
#include <optional>

namespace model {

enum class ModelFormat { gltf, fbx, obj, collada };

// The format a file name names by its extension (any letter case), or none.
std::optional<ModelFormat> model_format(const std::filesystem::path& file);

// The map from right-handed Y up metres, glTF's and OBJ's space, to the
// engine's: X mirrored.
aiMatrix4x4 right_handed_to_engine();

// The map from the scene's own coordinates to the engine's. glTF and OBJ
// are right-handed, Y up, in metres; an FBX file says its axes and unit in
// its global settings (assimp's UpAxis, FrontAxis, CoordAxis with their
// signs, and UnitScaleFactor in centimetres), and for COLLADA assimp puts
// the file's up axis and unit into the scene's root node. From right-handed
// Y up the engine's space is X mirrored.
aiMatrix4x4 scene_to_engine(const aiScene& scene, ModelFormat format);

// The node's placement in the scene: its transform and its ancestors', up
// to the root (whose own transform is left out for COLLADA, where it is the
// conversion of scene_to_engine).
aiMatrix4x4 node_placement(const aiNode& node, ModelFormat format);

// The part of the node's placement that belongs to its mesh: an FBX
// object's geometric translation, rotation and scaling, which apply to its
// geometry alone (assimp makes them the helper nodes
// "NAME_$AssimpFbx$_Geometric…" right above the node). The engine's
// importer bakes them into the mesh; identity for every other node.
aiMatrix4x4 geometry_offset(const aiNode& node);

}  // namespace model
