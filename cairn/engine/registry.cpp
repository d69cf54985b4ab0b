/*
 * Turns a type name into the function that builds the matching wrapper. One constant table pairs
 * each class name with its factory, find_wrapper_class searches it by halves, and the list of
 * names is derived from it, so a new class needs one entry here and its header. The search relies
 * on the table's order, which is checked at compile time.
 */
#include "cairn/engine/registry.hpp"

#include <algorithm>
#include <array>

#include "cairn/engine/animation.hpp"
#include "cairn/engine/audio.hpp"
#include "cairn/engine/font.hpp"
#include "cairn/engine/mesh.hpp"
#include "cairn/engine/movie.hpp"
#include "cairn/engine/particle.hpp"
#include "cairn/engine/physics.hpp"
#include "cairn/engine/renderer.hpp"
#include "cairn/engine/text.hpp"
#include "cairn/engine/texture.hpp"

namespace cairn::engine {

namespace {

// Each instantiation has the signature of WrapperFactory. The result points to the base, but the
// object is a full W, so class_name() and the dynamic_cast in wrapper_for see the real class.
template <class W>
std::shared_ptr<Object> make_wrapper(ValueRecord record) {
    // Works because CAIRN_WRAPPER inherits the constructor that takes a record.
    return std::make_shared<W>(std::move(record));
}

// `name` views a string literal, which lasts as long as the program.
struct Registration {
    std::string_view name;
    WrapperFactory make;
};

// Name and factory come from one identifier, so they cannot disagree. The class must therefore be
// spelled exactly like the type name in the type tree.
#define CAIRN_REGISTER(Name) \
    Registration { #Name, &make_wrapper < Name> }

// Sorted by name for binary search.
constexpr std::array registry{
    CAIRN_REGISTER(Animation),
    CAIRN_REGISTER(AnimationClip),
    CAIRN_REGISTER(Animator),
    CAIRN_REGISTER(AnimatorController),
    CAIRN_REGISTER(AudioClip),
    CAIRN_REGISTER(AudioSource),
    CAIRN_REGISTER(Behaviour),
    CAIRN_REGISTER(BoxCollider),
    CAIRN_REGISTER(BoxCollider2D),
    CAIRN_REGISTER(Collider),
    CAIRN_REGISTER(Collider2D),
    CAIRN_REGISTER(Component),
    CAIRN_REGISTER(EllipsoidParticleEmitter),
    CAIRN_REGISTER(Font),
    CAIRN_REGISTER(GameObject),
    CAIRN_REGISTER(Material),
    CAIRN_REGISTER(Mesh),
    CAIRN_REGISTER(MeshFilter),
    CAIRN_REGISTER(MeshParticleEmitter),
    CAIRN_REGISTER(MeshRenderer),
    CAIRN_REGISTER(Motion),
    CAIRN_REGISTER(MovieTexture),
    CAIRN_REGISTER(ParticleAnimator),
    CAIRN_REGISTER(ParticleEmitter),
    CAIRN_REGISTER(ParticleRenderer),
    CAIRN_REGISTER(ParticleSystem),
    CAIRN_REGISTER(ParticleSystemRenderer),
    CAIRN_REGISTER(Renderer),
    CAIRN_REGISTER(Rigidbody2D),
    CAIRN_REGISTER(RuntimeAnimatorController),
    CAIRN_REGISTER(Shader),
    CAIRN_REGISTER(Sprite),
    CAIRN_REGISTER(StreamedResource),
    CAIRN_REGISTER(StreamingInfo),
    CAIRN_REGISTER(SubMesh),
    CAIRN_REGISTER(TextAsset),
    CAIRN_REGISTER(TextMesh),
    CAIRN_REGISTER(Texture2D),
    CAIRN_REGISTER(Transform),
    CAIRN_REGISTER(VertexData),
};

#undef CAIRN_REGISTER

// The order is by character code, with a prefix first: "BoxCollider" before "BoxCollider2D", and
// "TextMesh" before "Texture2D" because 'M' sorts before 'u'. Equal names would pass this check,
// and the lookup would then find the first.
static_assert(std::ranges::is_sorted(registry, {}, &Registration::name), "the registry must stay sorted by name");

// Built at compile time with static storage, so the span returned by wrapper_class_names() never
// dangles.
constexpr auto registered_names = [] {
    std::array<std::string_view, registry.size()> names{};
    std::ranges::transform(registry, names.begin(), &Registration::name);
    return names;
}();

}  // namespace

WrapperFactory find_wrapper_class(std::string_view type_name) {
    // lower_bound gives the first name not less than the one sought, so equality must still be
    // tested: "Texture" lands on "Texture2D" and yields nullptr. The end test comes first because
    // a name after "VertexData" lands past the last entry.
    const auto found = std::ranges::lower_bound(registry, type_name, {}, &Registration::name);
    return found != registry.end() && found->name == type_name ? found->make : nullptr;
}

std::span<const std::string_view> wrapper_class_names() { return registered_names; }

}  // namespace cairn::engine
