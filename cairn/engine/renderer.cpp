/*
 * Picks a renderer's first material and pairs the numbers of the renderer enumerations with their
 * names.
 */
#include "cairn/engine/renderer.hpp"

#include "cairn/errors.hpp"

namespace cairn::engine {

CAIRN_ENUM_DEFINE(ReflectionProbeUsage, {0, "Off"}, {1, "BlendProbes"}, {2, "BlendProbesAndSkybox"}, {3, "Simple"})
CAIRN_ENUM_DEFINE(ShadowCastingMode, {0, "Off"}, {1, "On"}, {2, "TwoSided"}, {3, "ShadowsOnly"})
CAIRN_ENUM_DEFINE(ParticleSystemRenderMode, {0, "Billboard"}, {1, "Stretch"}, {2, "HorizontalBillboard"},
                  {3, "VerticalBillboard"}, {4, "Mesh"})
CAIRN_ENUM_DEFINE(ParticleSystemSortMode, {0, "None_"}, {1, "Distance"}, {2, "OldestInFront"}, {3, "YoungestInFront"})

const ObjectValue& Renderer::material() const {
    // A missing m_Materials already throws here, with the message from field_value. The next test
    // covers a list that is present but empty, on which front() must not be called.
    const auto& all = materials().as_list();
    if (all.empty()) throw NotFoundError(repr() + " has no materials");
    return all.front();
}

}  // namespace cairn::engine
