// Colliders and rigid bodies.
#pragma once

#include "cairn/engine/component.hpp"

namespace cairn::engine {

// These are the serialized numbers: a stored 2 in m_SleepingMode reads as StartAsleep, and a 3
// fails with FormatError.
enum class RigidbodySleepMode2D : std::int32_t { NeverSleep = 0, StartAwake = 1, StartAsleep = 2 };
CAIRN_ENUM_FUNCTIONS(RigidbodySleepMode2D)

class Collider : public Component {
    // Based on Component, so unlike Collider2D it has no `enabled`.
    CAIRN_WRAPPER(Collider, Component)
    CAIRN_ACCESSOR(material, "m_Material")
    CAIRN_BOOL_ACCESSOR(is_trigger, "m_IsTrigger")
};

class BoxCollider : public Collider {
    CAIRN_WRAPPER(BoxCollider, Collider)
    CAIRN_ACCESSOR(center, "m_Center")
    CAIRN_ACCESSOR(size, "m_Size")
};

// Not related to Collider: wrapper_for<Collider> throws NotFoundError for a 2D collider, although
// both classes have `material` and `is_trigger`.
class Collider2D : public Behaviour {
    CAIRN_WRAPPER(Collider2D, Behaviour)
    // The stored value as it is: unlike Collider's, not made a boolean.
    CAIRN_ACCESSOR(is_trigger, "m_IsTrigger")
    CAIRN_ACCESSOR(material, "m_Material")
    CAIRN_ACCESSOR(offset, "m_Offset")
    CAIRN_BOOL_ACCESSOR(used_by_effector, "m_UsedByEffector")
};

// Has no `center` as BoxCollider does; the inherited `offset` is the nearest counterpart.
class BoxCollider2D : public Collider2D {
    CAIRN_WRAPPER(BoxCollider2D, Collider2D)
    CAIRN_ACCESSOR(size, "m_Size")
};

// Only `is_kinematic` and `sleep_mode` are converted. `drag` reads m_LinearDrag, so the accessor
// names cannot be used as field names.
class Rigidbody2D : public Component {
    CAIRN_WRAPPER(Rigidbody2D, Component)
    CAIRN_ACCESSOR(angular_drag, "m_AngularDrag")
    CAIRN_ACCESSOR(collision_detection, "m_CollisionDetection")
    CAIRN_ACCESSOR(constraints, "m_Constraints")
    CAIRN_ACCESSOR(drag, "m_LinearDrag")
    CAIRN_ACCESSOR(gravity_scale, "m_GravityScale")
    CAIRN_ACCESSOR(interpolate, "m_Interpolate")
    CAIRN_BOOL_ACCESSOR(is_kinematic, "m_IsKinematic")
    CAIRN_ACCESSOR(mass, "m_Mass")
    CAIRN_ENUM_ACCESSOR(sleep_mode, "m_SleepingMode", RigidbodySleepMode2D)
};

}  // namespace cairn::engine
