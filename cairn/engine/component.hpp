// Components: objects attached to a game object.
#pragma once

#include "cairn/engine/object.hpp"

namespace cairn::engine {

// `game_object` returns the stored value without resolving or converting it.
class Component : public Object {
    CAIRN_WRAPPER(Component, Object)
    CAIRN_ACCESSOR(game_object, "m_GameObject")
};

class Behaviour : public Component {
    CAIRN_WRAPPER(Behaviour, Component)
    CAIRN_BOOL_ACCESSOR(enabled, "m_Enabled")
};

// Position, rotation and scale come from the m_Local fields, so they are relative to the parent,
// not to the world. `parent` reads m_Father.
class Transform : public Component {
    CAIRN_WRAPPER(Transform, Component)
    CAIRN_ACCESSOR(position, "m_LocalPosition")
    CAIRN_ACCESSOR(rotation, "m_LocalRotation")
    CAIRN_ACCESSOR(scale, "m_LocalScale")
    CAIRN_ACCESSOR(parent, "m_Father")
    CAIRN_ACCESSOR(children, "m_Children")
};

}  // namespace cairn::engine
