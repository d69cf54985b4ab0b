/*
 * Defines the names of two animator enumerations and gathers a particle animator's numbered colour
 * fields into one list.
 */
#include "cairn/engine/animation.hpp"

namespace cairn::engine {

CAIRN_ENUM_DEFINE(AnimatorCullingMode, {0, "AlwaysAnimate"}, {1, "CullUpdateTransforms"}, {2, "CullCompletely"},
                  {1, "BasedOnRenderers"})
CAIRN_ENUM_DEFINE(AnimatorUpdateMode, {0, "Normal"}, {1, "AnimatePhysics"}, {2, "unscaledTime"})

ValueList ParticleAnimator::color_animation() const {
    ValueList colors;
    // Counts up from colorAnimation[0]; the first index without a field ends the list.
    for (std::size_t i = 0;; ++i) {
        const auto* color = record().find("colorAnimation[" + std::to_string(i) + "]");
        if (!color) return colors;
        colors.push_back(*color);
    }
}

}  // namespace cairn::engine
