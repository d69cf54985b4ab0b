// Checks of a donor mesh against the parts mesh that replaces it: signs that
// the pair is wrong or that the replacement will not show as the modder
// expects. Each check takes only what it compares, so a caller can run it
// from whatever it has decoded.
#pragma once

#include <cstddef>

#include "cairn/mesh_geometry.hpp"

namespace cairn {

// The parts mesh is skinned (has bones) and the donor has no bones or
// another number of them: the swapped mesh deforms wrongly or not at all.
bool bone_counts_differ(std::size_t donor_bones, std::size_t parts_bones);

// The boxes differ on some axis by more than `factor` (a wrong part, or a
// wrong scale). Axes flatter than a thousandth of the larger box's largest
// side count as that thousandth, so that two flat meshes compare by their
// other axes.
bool bounds_differ(const Bounds& donor, const Bounds& parts, float factor = 3.0f);

// The parts mesh has more sub-meshes than the donor: the donor's renderers
// have no materials for the extra ones, which then do not show.
bool has_extra_submeshes(std::size_t donor_submeshes, std::size_t parts_submeshes);

}  // namespace cairn
