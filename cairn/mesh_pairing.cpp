/*
 * Answers yes-or-no questions about a donor mesh and its replacement from counts and boxes alone,
 * keeping no state between calls.
 */
#include "cairn/mesh_pairing.hpp"

#include <algorithm>
#include <array>

namespace cairn {

namespace {

// Axes flatter than this share of the larger box's largest side count as
// that share of it.
constexpr float kFlatAxisShare = 1e-3f;

std::array<float, 3> sides(const Bounds& box) {
    const Vector3 size = box.size();
    return {size.x, size.y, size.z};
}

}  // namespace

bool bone_counts_differ(std::size_t donor_bones, std::size_t parts_bones) {
    return parts_bones > 0 && donor_bones != parts_bones;
}

bool bounds_differ(const Bounds& donor, const Bounds& parts, float factor) {
    const auto donor_sides = sides(donor);
    const auto parts_sides = sides(parts);
    const float largest = std::max(std::ranges::max(donor_sides), std::ranges::max(parts_sides));
    // Boxes with no extent on either side count as alike; the negated test also returns here when
    // the largest side is NaN.
    if (!(largest > 0)) return false;
    const float floor = largest * kFlatAxisShare;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const float a = std::max(donor_sides[axis], floor);
        const float b = std::max(parts_sides[axis], floor);
        // Compares both ways without dividing: with factor 3, sides 10 and 3 differ because 10 >
        // 9, while 9 and 3 pass.
        if (a > b * factor || b > a * factor) return true;
    }
    return false;
}

bool has_extra_submeshes(std::size_t donor_submeshes, std::size_t parts_submeshes) {
    return parts_submeshes > donor_submeshes;
}

}  // namespace cairn
