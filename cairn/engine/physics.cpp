/*
 * Pairs the numbers of the 2D sleep modes with their names.
 */
#include "cairn/engine/physics.hpp"

namespace cairn::engine {

CAIRN_ENUM_DEFINE(RigidbodySleepMode2D, {0, "NeverSleep"}, {1, "StartAwake"}, {2, "StartAsleep"})

}  // namespace cairn::engine
