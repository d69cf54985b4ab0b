// Particle emitters and particle systems.
#pragma once

#include "cairn/engine/component.hpp"

namespace cairn::engine {

// Holds the accessors shared by the two emitter classes below, and is also registered under its
// own name. The minimum and maximum values are returned as stored, without a check that one is
// below the other. "Simulate in Worldspace?" is the literal field name, spaces and question mark
// included.
class ParticleEmitter : public Component {
    CAIRN_WRAPPER(ParticleEmitter, Component)
    CAIRN_ACCESSOR(angular_velocity, "angularVelocity")
    CAIRN_BOOL_ACCESSOR(emit, "m_Emit")
    CAIRN_ACCESSOR(emitter_velocity_scale, "emitterVelocityScale")
    CAIRN_ACCESSOR(max_emission, "maxEmission")
    CAIRN_ACCESSOR(max_energy, "maxEnergy")
    CAIRN_ACCESSOR(max_size, "maxSize")
    CAIRN_ACCESSOR(min_emission, "minEmission")
    CAIRN_ACCESSOR(min_energy, "minEnergy")
    CAIRN_ACCESSOR(min_size, "minSize")
    CAIRN_ACCESSOR(rnd_angular_velocity, "rndAngularVelocity")
    CAIRN_ACCESSOR(rnd_rotation, "rndRotation")
    CAIRN_ACCESSOR(rnd_velocity, "rndVelocity")
    CAIRN_BOOL_ACCESSOR(use_worldspace, "Simulate in Worldspace?")
    CAIRN_ACCESSOR(world_velocity, "worldVelocity")
    CAIRN_ACCESSOR(local_velocity, "localVelocity")
    CAIRN_BOOL_ACCESSOR(one_shot, "m_OneShot")
    CAIRN_ACCESSOR(tangent_velocity, "tangentVelocity")
};

// wrapper_for<ParticleEmitter> accepts this class as well, so code that needs only the shared
// fields can treat both emitter kinds alike.
class EllipsoidParticleEmitter : public ParticleEmitter {
    CAIRN_WRAPPER(EllipsoidParticleEmitter, ParticleEmitter)
    CAIRN_ACCESSOR(min_emitter_range, "m_MinEmitterRange")
};

// `interpolate_triangles` and `systematic` become bools, while `mesh` and the normal velocities
// stay as stored.
class MeshParticleEmitter : public ParticleEmitter {
    CAIRN_WRAPPER(MeshParticleEmitter, ParticleEmitter)
    CAIRN_ACCESSOR(mesh, "m_Mesh")
    CAIRN_BOOL_ACCESSOR(interpolate_triangles, "m_InterpolateTriangles")
    CAIRN_ACCESSOR(max_normal_velocity, "m_MaxNormalVelocity")
    CAIRN_ACCESSOR(min_normal_velocity, "m_MinNormalVelocity")
    CAIRN_BOOL_ACCESSOR(systematic, "m_Systematic")
};

// Offers only `game_object` and `name`. How the particles are drawn is read from
// ParticleSystemRenderer, a separate component.
class ParticleSystem : public Component {
    CAIRN_WRAPPER(ParticleSystem, Component)
};

}  // namespace cairn::engine
