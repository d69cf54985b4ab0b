#include "model/smooth_normals.hpp"

#include <assimp/SpatialSort.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace model {

namespace {

// The distance below which two positions are one: a ten-thousandth of the
// diagonal of the box the positions span.
float position_epsilon(std::span<const aiVector3D> positions) {
    aiVector3D low(1e10f), high(-1e10f);
    for (const aiVector3D& p : positions) {
        low = aiVector3D(std::min(p.x, low.x), std::min(p.y, low.y), std::min(p.z, low.z));
        high = aiVector3D(std::max(p.x, high.x), std::max(p.y, high.y), std::max(p.z, high.z));
    }
    return (high - low).Length() * 1e-4f;
}

}  // namespace

bool neighbour_search_is_bounded(std::span<const aiVector3D> positions, float epsilon) {
    if (positions.empty()) return true;
    // The plane as Assimp::SpatialSort takes it: its own normal, through the
    // positions' centroid.
    aiVector3D normal(0.8523f, 0.0005f, 0.5230f);
    normal.Normalize();
    aiVector3D centroid;
    const float scale = 1.0f / static_cast<float>(positions.size());
    for (const aiVector3D& p : positions) centroid += scale * p;
    std::vector<float> distances;
    distances.reserve(positions.size());
    for (const aiVector3D& p : positions) distances.push_back((p - centroid) * normal);
    std::sort(distances.begin(), distances.end());
    const std::size_t budget = std::max<std::size_t>(64 * positions.size(), std::size_t{1} << 26);
    std::size_t work = 0;
    // Both ends of the window [d - reach, d + reach] only move up as d
    // does, so one sweep finds every window.
    auto low = distances.begin(), high = distances.begin();
    for (const float d : distances) {
        // Positions the same but for their last few bits count as one.
        const float reach = std::max({epsilon, std::abs(d) * 8 * std::numeric_limits<float>::epsilon(),
                                      8 * std::numeric_limits<float>::denorm_min()});
        while (*low < d - reach) ++low;
        while (high != distances.end() && *high <= d + reach) ++high;
        work += static_cast<std::size_t>(high - low);
        if (work > budget) return false;
    }
    return true;
}

std::vector<aiVector3D> smooth_normals(std::span<const aiVector3D> positions,
                                       std::span<const std::uint32_t> triangles) {
    std::vector<aiVector3D> face_normals(positions.size());
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const aiVector3D& a = positions[triangles[t]];
        const aiVector3D normal =
            ((positions[triangles[t + 1]] - a) ^ (positions[triangles[t + 2]] - a)).NormalizeSafe();
        for (std::size_t corner = 0; corner < 3; ++corner) face_normals[triangles[t + corner]] = normal;
    }
    const float epsilon = position_epsilon(positions);
    if (positions.empty() || !neighbour_search_is_bounded(positions, epsilon)) {
        for (aiVector3D& normal : face_normals) normal.NormalizeSafe();
        return face_normals;
    }
    Assimp::SpatialSort finder(positions.data(), static_cast<unsigned>(positions.size()), sizeof(aiVector3D));
    const float limit = std::cos(kSmoothingAngleDegrees * 0.0174532925f);
    std::vector<aiVector3D> normals(positions.size());
    std::vector<unsigned> near;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        finder.FindPositions(positions[i], epsilon, near);
        const aiVector3D& own = face_normals[i];
        aiVector3D sum;
        for (const unsigned other : near) {
            const aiVector3D& v = face_normals[other];
            if (other == i || v * own >= limit) sum += v;
        }
        normals[i] = sum.NormalizeSafe();
    }
    return normals;
}

}  // namespace model
