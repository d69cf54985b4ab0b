// Expectations on decoded geometry: every vertex channel of a mesh within a
// tolerance per channel, for comparing a decoded mesh with the one it was
// made from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cairn/mesh_geometry.hpp"

namespace expectations {

// How far each channel's components may lie from the expected ones: the
// step of the format the channel is stored in.
struct ChannelTolerance {
    float position = 0;
    float normal = 0;
    float tangent = 0;
    float color = 0;
    float uv = 0;
    float weight = 0;
};

inline bool near(float a, float b, float tolerance) { return std::abs(a - b) <= tolerance; }

// Compares two channels element by element, reporting the first element
// that differs (one failure per channel, not one per vertex).
template <class T, class Near>
void expect_channel(const char* name, const std::vector<T>& actual, const std::vector<T>& expected, Near&& same) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (!same(actual[i], expected[i])) {
            ADD_FAILURE() << name << " of vertex " << i << " differs beyond its tolerance";
            return;
        }
    }
}

inline void expect_channels_near(const cairn::MeshGeometry& actual, const cairn::MeshGeometry& expected,
                                 const ChannelTolerance& tolerance) {
    using namespace cairn;
    const auto vector3 = [](float t) {
        return [t](const Vector3& a, const Vector3& b) {
            return near(a.x, b.x, t) && near(a.y, b.y, t) && near(a.z, b.z, t);
        };
    };
    expect_channel("position", actual.positions, expected.positions, vector3(tolerance.position));
    expect_channel("normal", actual.normals, expected.normals, vector3(tolerance.normal));
    expect_channel("tangent", actual.tangents, expected.tangents, [&](const Vector4& a, const Vector4& b) {
        const float t = tolerance.tangent;
        return near(a.x, b.x, t) && near(a.y, b.y, t) && near(a.z, b.z, t) && a.w == b.w;
    });
    expect_channel("colour", actual.colors, expected.colors, [&](const Color& a, const Color& b) {
        const float t = tolerance.color;
        return near(a.r, b.r, t) && near(a.g, b.g, t) && near(a.b, b.b, t) && near(a.a, b.a, t);
    });
    ASSERT_EQ(actual.uvs.size(), expected.uvs.size()) << "UV sets";
    for (std::size_t set = 0; set < actual.uvs.size(); ++set) {
        const std::string name = "UV set " + std::to_string(set);
        expect_channel(name.c_str(), actual.uvs[set], expected.uvs[set], [&](const Vector2& a, const Vector2& b) {
            return near(a.x, b.x, tolerance.uv) && near(a.y, b.y, tolerance.uv);
        });
    }
    expect_channel("bone weights", actual.skin, expected.skin, [&](const BoneWeights& a, const BoneWeights& b) {
        for (std::size_t k = 0; k < a.weights.size(); ++k)
            if (!near(a.weights[k], b.weights[k], tolerance.weight) || (b.weights[k] > 0 && a.bones[k] != b.bones[k]))
                return false;
        return true;
    });
    EXPECT_EQ(actual.bind_poses, expected.bind_poses);
    EXPECT_EQ(actual.bone_name_hashes, expected.bone_name_hashes);
    EXPECT_EQ(actual.root_bone_name_hash, expected.root_bone_name_hash);
}

}  // namespace expectations
