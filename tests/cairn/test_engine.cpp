/*
 * Checks the typed wrapper classes placed around decoded records. The tests build a ValueRecord by
 * hand and pass it to `decoded`, which asks the registry for a factory by type name, then reach
 * the accessors of the result through `as`. No asset file is read, and each test builds its own
 * values, so the tests can run in any order. Static assertions fix at compile time which accessors
 * exist and what they return, while the run-time tests cover registered names, printable forms,
 * conversions and the errors for missing or malformed fields.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cairn/engine/animation.hpp"
#include "cairn/engine/font.hpp"
#include "cairn/engine/mesh.hpp"
#include "cairn/engine/physics.hpp"
#include "cairn/engine/registry.hpp"
#include "cairn/engine/renderer.hpp"
#include "cairn/engine/text.hpp"
#include "cairn/engine/texture.hpp"
#include "cairn/errors.hpp"

using namespace cairn;
using namespace cairn::engine;

namespace {

// The decoded value of a record of the given type name, as the decoder
// hands it out: wrapped when the registry knows the name.
ObjectValue decoded(std::string_view type_name, ValueRecord record) {
    // A null factory means the name is unknown. The record is moved only inside the taken branch,
    // so it is still whole when the fallback below wraps it as a plain record.
    if (const auto make = find_wrapper_class(type_name)) return ObjectValue(make(std::move(record)));
    return ObjectValue(std::move(record));
}

template <class W>
const W& as(const ObjectValue& value) {
    // "test" stands where an accessor name is expected, and appears in the error text if the value
    // is not a W. Callers that pass a temporary value use the returned reference within the same
    // expression, while the temporary still exists.
    return wrapper_for<W>(value, "test");
}

}  // namespace

// MeshRenderer derives from Component, not Renderer.
template <class W>
concept HasMaterials = requires(const W& w) {
    // Asks only whether the call compiles on a const object, so a class without the accessor makes
    // the concept false instead of breaking the build.
    w.materials();
};
template <class W>
concept HasGameObject = requires(const W& w) {
    w.game_object();
};
// The positive check on Renderer gives the negative one its meaning: if `materials` were renamed,
// HasMaterials would be false for every class and the first condition would hold for no good
// reason.
static_assert(!HasMaterials<MeshRenderer> && HasGameObject<MeshRenderer> && HasMaterials<Renderer>);
// Collider converts is_trigger to a boolean, Collider2D leaves it as stored.
static_assert(std::same_as<decltype(std::declval<Collider>().is_trigger()), bool>);
// The match is exact, so returning the value by copy instead of by const reference would also stop
// the build.
static_assert(std::same_as<decltype(std::declval<Collider2D>().is_trigger()), const ObjectValue&>);

TEST(WrapperRegistry, HoldsExactlyTheFortyEngineClassesByExactName) {
    std::vector<std::string_view> expected{"Animation",
                                           "AnimationClip",
                                           "Animator",
                                           "AnimatorController",
                                           "Motion",
                                           "ParticleAnimator",
                                           "RuntimeAnimatorController",
                                           "AudioClip",
                                           "AudioSource",
                                           "StreamedResource",
                                           "Behaviour",
                                           "Component",
                                           "Transform",
                                           "Font",
                                           "Mesh",
                                           "SubMesh",
                                           "VertexData",
                                           "MeshFilter",
                                           "MovieTexture",
                                           "GameObject",
                                           "EllipsoidParticleEmitter",
                                           "MeshParticleEmitter",
                                           "ParticleEmitter",
                                           "ParticleSystem",
                                           "BoxCollider",
                                           "BoxCollider2D",
                                           "Collider",
                                           "Collider2D",
                                           "Rigidbody2D",
                                           "MeshRenderer",
                                           "ParticleRenderer",
                                           "ParticleSystemRenderer",
                                           "Renderer",
                                           "TextAsset",
                                           "TextMesh",
                                           "Shader",
                                           "Material",
                                           "Sprite",
                                           "Texture2D",
                                           "StreamingInfo"};
    // The list above is grouped by subject, but the comparison goes element by element, so the
    // registry must report its names in sorted order. A missing, extra or repeated name on either
    // side fails it.
    std::ranges::sort(expected);
    const auto names = wrapper_class_names();
    EXPECT_TRUE(std::ranges::equal(names, expected));

    for (const auto name : names) {
        const auto value = decoded(name, ValueRecord{{"m_Name", "n"}});
        // Leaves the test at once on another kind, because the next lines use the value as a
        // wrapper.
        ASSERT_EQ(value.kind(), ValueKind::Wrapper) << name;
        EXPECT_EQ(value.as_wrapper().class_name(), name);
        EXPECT_EQ(value.as_wrapper().name(), ObjectValue("n"));
    }
    // Matching is exact in letter case and trailing space. "Object" is missing from the registry
    // even though `as<Object>` works as a base of wrappers, so a record of that type name stays a
    // plain record.
    for (const auto plain : {"Object", "Texture", "mesh", "MESH", "AssetBundle", "Mesh "})
        EXPECT_EQ(find_wrapper_class(plain), nullptr) << plain;
    EXPECT_EQ(decoded("Texture", {}).kind(), ValueKind::Record);
    EXPECT_EQ(decoded("Object", {}).kind(), ValueKind::Record);
}

TEST(Wrapper, NameDefaultsToEmptyTextAndShowsInPrintableForms) {
    const auto unnamed = decoded("Mesh", ValueRecord{{"m_SubMeshes", ValueList{}}});
    EXPECT_EQ(as<Object>(unnamed).name(), ObjectValue(""));
    // The space after the class name stays even when there is no name to follow it.
    EXPECT_EQ(repr(unnamed), "<Mesh >");

    const auto named = decoded("Mesh", ValueRecord{{"m_Name", "body"}});
    EXPECT_EQ(as<Mesh>(named).name(), ObjectValue("body"));
    EXPECT_EQ(repr(named), "<Mesh body>");
    EXPECT_EQ(str(named), "body");

    // For a TextMesh the two forms differ in source: str gives m_Text, while repr still shows
    // m_Name.
    const auto label = decoded("TextMesh", ValueRecord{{"m_Name", "label"}, {"m_Text", "Hello"}});
    EXPECT_EQ(str(label), "Hello");
    EXPECT_EQ(repr(label), "<TextMesh label>");
}

TEST(Wrapper, AccessorWithoutDefaultFailsWithNotFoundErrorOnMissingField) {
    const auto game_object = decoded("GameObject", ValueRecord{{"m_Name", "prefab"}});
    // Caught by hand instead of with EXPECT_THROW because the message, which names both class and
    // field, is checked too. FAIL covers the case where nothing is thrown.
    try {
        as<GameObject>(game_object).component();
        FAIL();
    } catch (const NotFoundError& e) {
        EXPECT_STREQ(e.what(), "GameObject record has no field 'm_Component'");
    }
    // stream_data has a default, so the same kind of gap gives false here and no exception.
    const auto texture = decoded("Texture2D", ValueRecord{});
    EXPECT_EQ(as<Texture2D>(texture).stream_data(), ObjectValue(false));
}

// What the bundle inventory relies on: accessors reached through a value,
// with NotFoundError when the value has no such accessor.
TEST(WrapperFor, GivesTheAccessorsOfTheClassAndItsBasesOnly) {
    const auto renderer = decoded("MeshRenderer", ValueRecord{{"m_GameObject", ObjectPointer{.path_id = 3}}});
    // The template argument picks the class and the value may be of a derived one: a MeshRenderer
    // passes as a Component. The text argument is not checked against the class, as `as` shows by
    // passing "test".
    EXPECT_EQ(wrapper_for<Component>(renderer, "game_object").game_object().as_pointer().path_id, 3);
    EXPECT_THROW(wrapper_for<Renderer>(renderer, "materials"), NotFoundError);
    EXPECT_THROW(wrapper_for<GameObject>(renderer, "component"), NotFoundError);

    // The record does hold m_Name, yet the call fails even for Object, since accessors belong to
    // wrappers and not to plain records.
    const ObjectValue record(ValueRecord{{"m_Name", "script"}});
    try {
        wrapper_for<Object>(record, "name");
        FAIL();
    } catch (const NotFoundError& e) {
        EXPECT_STREQ(e.what(), "record of 1 field has no accessor 'name'");
    }
}

TEST(WrapperConversions, BooleanFloatingAndEnumerations) {
    // Any nonzero number counts as true, so 2 passes, and the width of the stored integer makes no
    // difference.
    const auto behaviour = decoded("Behaviour", ValueRecord{{"m_Enabled", 2}});
    EXPECT_TRUE(as<Behaviour>(behaviour).enabled());
    EXPECT_FALSE(as<Behaviour>(decoded("Behaviour", ValueRecord{{"m_Enabled", std::uint8_t{0}}})).enabled());

    const auto font = decoded("Font", ValueRecord{{"m_FontSize", 12}});
    EXPECT_EQ(as<Font>(font).font_size(), 12.0);
    // Integers widen to floating point, but text is not parsed: "12" is an error even though it
    // spells a number.
    EXPECT_THROW(as<Font>(decoded("Font", ValueRecord{{"m_FontSize", "12"}})).font_size(), FormatError);

    // Update mode 7 is invalid, yet the wrapper is built and culling_mode works. Each enumeration
    // is checked only when its own accessor is called.
    const auto animator = decoded("Animator", ValueRecord{{"m_CullingMode", 1}, {"m_UpdateMode", 7}});
    EXPECT_EQ(as<Animator>(animator).culling_mode(), AnimatorCullingMode::CullUpdateTransforms);
    // Two enumerators share the value 1, and the printable form below settles on
    // CullUpdateTransforms.
    EXPECT_EQ(AnimatorCullingMode::BasedOnRenderers, AnimatorCullingMode::CullUpdateTransforms);
    EXPECT_EQ(repr(as<Animator>(animator).culling_mode()), "<AnimatorCullingMode.CullUpdateTransforms: 1>");
    EXPECT_THROW(as<Animator>(decoded("Animator", ValueRecord{{"m_CullingMode", 7}})).culling_mode(), FormatError);
    try {
        as<Animator>(animator).update_mode();
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "7 is not a valid AnimatorUpdateMode");
    }
    EXPECT_EQ(member_name(TextAnchor::LoweRight), "LoweRight");
}

TEST(Texture2D, PrintableFormShowsFormatWithFirstAliasNameAndSize) {
    const auto texture = decoded(
        "Texture2D", ValueRecord{{"m_Name", "skin"}, {"m_Width", 512}, {"m_Height", 256}, {"m_TextureFormat", 30}});
    // The size reads width by height, and the number 30 is shown by name. str leaves out the
    // details and gives the name alone.
    EXPECT_EQ(repr(texture), "<Texture2D skin (PVRTC_RGB2 512x256)>");
    EXPECT_EQ(str(texture), "skin");
}

TEST(ParticleAnimator, ColorAnimationStopsAtFirstMissingIndex) {
    const auto animator = decoded(
        "ParticleAnimator",
        ValueRecord{{"colorAnimation[0]", "red"}, {"colorAnimation[1]", "green"}, {"colorAnimation[3]", "blue"}});
    // Indices 0 and 1 are found and 2 is missing, so the scan ends there and "blue" at index 3 is
    // not returned. With index 0 missing the result is an empty list, not an error.
    EXPECT_EQ(as<ParticleAnimator>(animator).color_animation(), (ValueList{"red", "green"}));
    EXPECT_TRUE(as<ParticleAnimator>(decoded("ParticleAnimator", {})).color_animation().empty());
}

TEST(Renderer, MaterialIsTheFirstOfMaterials) {
    const ObjectPointer first{.path_id = 1}, second{.path_id = 2};
    const auto renderer = decoded("Renderer", ValueRecord{{"m_Materials", ValueList{first, second}}});
    EXPECT_EQ(as<Renderer>(renderer).material(), ObjectValue(first));
    // An empty list has no first material, which is reported as NotFoundError and not as a null
    // pointer value.
    EXPECT_THROW(as<Renderer>(decoded("Renderer", ValueRecord{{"m_Materials", ValueList{}}})).material(),
                 NotFoundError);
}

TEST(TextAsset, TextDecodesBytesAndKeepsText) {
    const auto from_bytes = decoded("TextAsset", ValueRecord{{"m_Script", Bytes{'h', 'i'}}});
    // text converts the bytes, while bytes hands back the stored value unchanged.
    EXPECT_EQ(as<TextAsset>(from_bytes).text(), "hi");
    EXPECT_EQ(as<TextAsset>(from_bytes).bytes(), ObjectValue(Bytes{'h', 'i'}));
    EXPECT_EQ(as<TextAsset>(decoded("TextAsset", ValueRecord{{"m_Script", "ok"}})).text(), "ok");
    // The byte 0xFF never occurs in valid UTF-8, so text throws instead of putting in a substitute
    // character.
    EXPECT_THROW(as<TextAsset>(decoded("TextAsset", ValueRecord{{"m_Script", Bytes{0xFF}}})).text(), FormatError);
}

TEST(Material, SavedPropertiesMapGroupsToPropertiesByTextOrRecordName) {
    // A property key may be plain text or a record whose "name" field holds the text. Both end up
    // as a text key in the result.
    const ObjectValue color_key(ValueRecord{{"name", "_Color"}});
    const auto material = decoded(
        "Material",
        ValueRecord{{"m_SavedProperties",
                     ValueRecord{{"m_Floats", ValueList{ValuePair{"_Glossiness", 0.5}, ValuePair{"_Metallic", 0.0},
                                                        ValuePair{"_Glossiness", 0.75}}},
                                 {"m_Colors", ValueList{ValuePair{color_key, "white"}}}}}});
    const auto groups = as<Material>(material).saved_properties();
    // Guards the indexing below, which would run past the end if a group were lost.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, "m_Floats");
    // Three pairs become two entries: the later 0.75 replaces the 0.5 stored under the same name.
    EXPECT_EQ(groups[0].second, (ValueRecord{{"_Glossiness", 0.75}, {"_Metallic", 0.0}}));
    EXPECT_EQ(groups[1].first, "m_Colors");
    EXPECT_EQ(groups[1].second, (ValueRecord{{"_Color", "white"}}));

    const auto saved = [](ObjectValue properties) {
        return as<Material>(decoded("Material", ValueRecord{{"m_SavedProperties", std::move(properties)}}))
            .saved_properties();
    };
    // Each case breaks the structure one level deeper: the properties are not a record, a group is
    // not a list, an item is not a pair, a key is neither text nor record. The last key is a
    // record but lacks "name", so it counts as a missing field and gives NotFoundError.
    EXPECT_THROW(saved(ValueList{}), FormatError);
    EXPECT_THROW(saved(ValueRecord{{"m_Floats", 1}}), FormatError);
    EXPECT_THROW(saved(ValueRecord{{"m_Floats", ValueList{1}}}), FormatError);
    EXPECT_THROW(saved(ValueRecord{{"m_Floats", ValueList{ValuePair{7, 0.5}}}}), FormatError);
    EXPECT_THROW(saved(ValueRecord{{"m_Floats", ValueList{ValuePair{ValueRecord{}, 0.5}}}}), NotFoundError);
}
