// Renderers: the components that draw meshes and particles.
#pragma once

#include "cairn/engine/component.hpp"

namespace cairn::engine {

// A stored 3 in m_ReflectionProbeUsage reads as Simple, while a 4 fails with FormatError.
enum class ReflectionProbeUsage : std::int32_t { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 };
CAIRN_ENUM_FUNCTIONS(ReflectionProbeUsage)

enum class ShadowCastingMode : std::int32_t { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 };
// `shadow_casting_mode` reads this from m_CastShadows, so the field is a choice of four modes and
// not just a flag.
CAIRN_ENUM_FUNCTIONS(ShadowCastingMode)

enum class ParticleSystemRenderMode : std::int32_t {
    Billboard = 0,
    Stretch = 1,
    HorizontalBillboard = 2,
    VerticalBillboard = 3,
    // The scoped enumeration keeps this name apart from the wrapper class Mesh in the same
    // namespace.
    Mesh = 4,
};
CAIRN_ENUM_FUNCTIONS(ParticleSystemRenderMode)

enum class ParticleSystemSortMode : std::int32_t { None_ = 0, Distance = 1, OldestInFront = 2, YoungestInFront = 3 };
CAIRN_ENUM_FUNCTIONS(ParticleSystemSortMode)

class Renderer : public Component {
    // Derives from Component and not Behaviour, so it declares `enabled` itself, and
    // wrapper_for<Behaviour> refuses a renderer. Its `game_object` hides Component's but reads the
    // same field.
    CAIRN_WRAPPER(Renderer, Component)
    CAIRN_ACCESSOR(game_object, "m_GameObject")
    CAIRN_BOOL_ACCESSOR(enabled, "m_Enabled")
    CAIRN_ACCESSOR(lightmap_index, "m_LightmapIndex")
    CAIRN_ACCESSOR(materials, "m_Materials")
    CAIRN_ACCESSOR(probe_anchor, "m_ProbeAnchor")
    CAIRN_BOOL_ACCESSOR(receive_shadows, "m_ReceiveShadows")
    CAIRN_ENUM_ACCESSOR(reflection_probe_usage, "m_ReflectionProbeUsage", ReflectionProbeUsage)
    CAIRN_ENUM_ACCESSOR(shadow_casting_mode, "m_CastShadows", ShadowCastingMode)
    CAIRN_ACCESSOR(sorting_layer_id, "m_SortingLayerID")
    CAIRN_ACCESSOR(sorting_order, "m_SortingOrder")
    CAIRN_BOOL_ACCESSOR(use_light_probes, "m_UseLightProbes")
    CAIRN_ACCESSOR(lightmap_index_dynamic, "m_LightmapIndexDynamic")
    CAIRN_ACCESSOR(lightmap_tiling_offset, "m_LightmapTilingOffset")
    CAIRN_ACCESSOR(lightmap_tiling_offset_dynamic, "m_LightmapTilingOffsetDynamic")
    CAIRN_ACCESSOR(static_batch_root, "m_StaticBatchRoot")
    CAIRN_ACCESSOR(subset_indices, "m_SubsetIndices")
    // The first of `materials`; NotFoundError when there is none.
    const ObjectValue& material() const;
};

// Derives from Component, not Renderer: it has none of Renderer's accessors.
class MeshRenderer : public Component {
    // wrapper_for<Renderer> throws NotFoundError for this class, so `materials` cannot be read
    // through it even when the record has m_Materials. The field can still be looked up in the
    // public `_obj`.
    CAIRN_WRAPPER(MeshRenderer, Component)
};

// "UV Animation" is the literal field name, with its space and without a prefix.
class ParticleRenderer : public Renderer {
    CAIRN_WRAPPER(ParticleRenderer, Renderer)
    CAIRN_ACCESSOR(camera_velocity_scale, "m_CameraVelocityScale")
    CAIRN_ACCESSOR(length_scale, "m_LengthScale")
    CAIRN_ACCESSOR(max_particle_size, "m_MaxParticleSize")
    CAIRN_ACCESSOR(velocity_scale, "m_VelocityScale")
    CAIRN_ACCESSOR(stretch_particles, "m_StretchParticles")
    CAIRN_ACCESSOR(uv_animation, "UV Animation")
};

// Shares four accessors with ParticleRenderer, such as `length_scale`, but Renderer does not
// declare them. Code that handles both classes must ask for each one separately. `mesh` to `mesh3`
// read four separate fields, and each throws NotFoundError if its own is missing, whatever
// `render_mode` says.
class ParticleSystemRenderer : public Renderer {
    CAIRN_WRAPPER(ParticleSystemRenderer, Renderer)
    CAIRN_ACCESSOR(camera_velocity_scale, "m_CameraVelocityScale")
    CAIRN_ACCESSOR(length_scale, "m_LengthScale")
    CAIRN_ACCESSOR(max_particle_size, "m_MaxParticleSize")
    CAIRN_ACCESSOR(mesh, "m_Mesh")
    CAIRN_ACCESSOR(mesh1, "m_Mesh1")
    CAIRN_ACCESSOR(mesh2, "m_Mesh2")
    CAIRN_ACCESSOR(mesh3, "m_Mesh3")
    CAIRN_ACCESSOR(normal_direction, "m_NormalDirection")
    CAIRN_ENUM_ACCESSOR(render_mode, "m_RenderMode", ParticleSystemRenderMode)
    CAIRN_ENUM_ACCESSOR(sort_mode, "m_SortMode", ParticleSystemSortMode)
    CAIRN_ACCESSOR(sorting_fudge, "m_SortingFudge")
    CAIRN_ACCESSOR(velocity_scale, "m_VelocityScale")
};

}  // namespace cairn::engine
