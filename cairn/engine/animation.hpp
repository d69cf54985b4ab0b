// Animation components, clips and controllers.
#pragma once

#include "cairn/engine/component.hpp"

namespace cairn::engine {

// CullUpdateTransforms and BasedOnRenderers are both 1, so a comparison cannot tell them apart,
// and a switch with a case for each does not compile.
enum class AnimatorCullingMode : std::int32_t {
    AlwaysAnimate = 0,
    CullUpdateTransforms = 1,
    CullCompletely = 2,
    BasedOnRenderers = 1,
};
CAIRN_ENUM_FUNCTIONS(AnimatorCullingMode)

enum class AnimatorUpdateMode : std::int32_t { Normal = 0, AnimatePhysics = 1, unscaledTime = 2 };
CAIRN_ENUM_FUNCTIONS(AnimatorUpdateMode)

class Animation : public Behaviour {
    // The macro begins with "public:", so the accessors after it are public although this is a
    // class. It also inherits the constructor that takes a record, which the registry's factories
    // call.
    CAIRN_WRAPPER(Animation, Behaviour)
    CAIRN_BOOL_ACCESSOR(animate_physics, "m_AnimatePhysics")
    CAIRN_ACCESSOR(culling_type, "m_CullingType")
    CAIRN_BOOL_ACCESSOR(play_automatically, "m_PlayAutomatically")
    CAIRN_ACCESSOR(wrap_mode, "m_WrapMode")
    CAIRN_ACCESSOR(animation, "m_Animation")
    CAIRN_ACCESSOR(animations, "m_Animations")
};

// Adds no accessor of its own. It lets wrapper_for<Motion> accept an AnimationClip, whose `name`
// comes from Object.
class Motion : public Object {
    CAIRN_WRAPPER(Motion, Object)
};

class AnimationClip : public Motion {
    CAIRN_WRAPPER(AnimationClip, Motion)
};

// An AnimatorController is accepted wherever this class is asked for, because wrapper_for tests
// with dynamic_cast. `animation_clips` still throws NotFoundError if the record lacks
// m_AnimationClips.
class RuntimeAnimatorController : public Object {
    CAIRN_WRAPPER(RuntimeAnimatorController, Object)
    CAIRN_ACCESSOR(animation_clips, "m_AnimationClips")
};

class AnimatorController : public RuntimeAnimatorController {
    CAIRN_WRAPPER(AnimatorController, RuntimeAnimatorController)
    CAIRN_ACCESSOR(controller, "m_Controller")
    CAIRN_ACCESSOR(controller_size, "m_ControllerSize")
    CAIRN_ACCESSOR(multithreaded_state_machine, "m_MultiThreadedStateMachine")
    CAIRN_ACCESSOR(state_machine_behaviours, "m_StateMachineBehaviours")
    CAIRN_ACCESSOR(state_machine_behaviour_vector_description, "m_StateMachineBehaviourVectorDescription")
    CAIRN_ACCESSOR(TOS, "m_TOS")
};

// The flags and the two modes are converted at each call, and nothing is cached. `avatar` and
// `controller` return the stored values as they are.
class Animator : public Behaviour {
    CAIRN_WRAPPER(Animator, Behaviour)
    CAIRN_BOOL_ACCESSOR(allow_constant_clip_sampling_optimization, "m_AllowConstantClipSamplingOptimization")
    CAIRN_BOOL_ACCESSOR(apply_root_motion, "m_ApplyRootMotion")
    CAIRN_ACCESSOR(avatar, "m_Avatar")
    CAIRN_ACCESSOR(controller, "m_Controller")
    CAIRN_ENUM_ACCESSOR(culling_mode, "m_CullingMode", AnimatorCullingMode)
    CAIRN_BOOL_ACCESSOR(has_transform_hierarchy, "m_HasTransformHierarchy")
    CAIRN_BOOL_ACCESSOR(linear_velocity_binding, "m_LinearVelocityBlending")
    CAIRN_ENUM_ACCESSOR(update_mode, "m_UpdateMode", AnimatorUpdateMode)
};

// Derives from Component, so it has no `enabled`. Fields are looked up by their exact serialized
// names, so the missing "m_" prefixes and the spaces and question mark in "Does Animate Color?"
// must be kept.
class ParticleAnimator : public Component {
    CAIRN_WRAPPER(ParticleAnimator, Component)
    CAIRN_BOOL_ACCESSOR(autodestruct, "autodestruct")
    CAIRN_ACCESSOR(damping, "damping")
    CAIRN_BOOL_ACCESSOR(does_animate_color, "Does Animate Color?")
    CAIRN_ACCESSOR(force, "force")
    CAIRN_ACCESSOR(local_rotation_axis, "localRotationAxis")
    CAIRN_ACCESSOR(rnd_force, "rndForce")
    CAIRN_ACCESSOR(stop_simulation, "stopSimulation")
    CAIRN_ACCESSOR(size_grow, "sizeGrow")
    CAIRN_ACCESSOR(world_rotation_axis, "worldRotationAxis")
    // The values of the fields "colorAnimation[0]", "colorAnimation[1]", ...
    // up to the first index the record lacks.
    ValueList color_animation() const;
};

}  // namespace cairn::engine
