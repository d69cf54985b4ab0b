// What each of the load's seven options does, in a modder's words: the
// window shows it as the tooltip of the option's check box, and
// graftwell-cli remap as the help of the switch that changes it.
#pragma once

#include <QString>

#include <array>

#include "remap/remap_options.h"

struct LoadOptionText {
    bool RemapOptions::*option;
    // The option's name in the window's settings ("options/<key>") and in a
    // job file.
    const char* key;
    // The check box's label.
    const char* label;
    // What the load does with the option on.
    const char* whenOn;
    // What it does instead with the option off; empty where "on" says it all.
    const char* whenOff;
};

inline constexpr std::array<LoadOptionText, 7> LoadOptionTexts{{
    {&RemapOptions::blankExplodes, "blankExplodes", "Blank Explodes",
     "Donor meshes ending in \"_explode\" (the pieces shown when a part is shot off) no longer take the parts mesh "
     "of their base part: old_left_arm_explode gets no partner from new_left_arm and is blanked, unless the parts "
     "bundle has an _explode mesh of its own.",
     "they take the base part's mesh."},
    {&RemapOptions::importBody, "importBody", "Import Mech Body",
     "Replace the mech's body: every donor mesh that is not a weapon or a modelling helper (pCone, pSphere, "
     "polySurface) takes the parts mesh with the same name after the first underscore: old_head takes new_head, "
     "old_centre_torso takes new_center_torso. Body meshes with no partner are blanked.",
     "the body is left as it is."},
    {&RemapOptions::importWeapons, "importWeapons", "Import Weapons",
     "Replace the weapons: meshes whose name ends in a part starting with eh, mh, bh or ah (energy, missile, "
     "ballistic, anti-personnel hardpoints) are paired through the donor's weapon prefabs (chrPrfWeap_...), which "
     "name the hardpoint each weapon sits on.",
     "the weapons are left as they are."},
    {&RemapOptions::altWeaponMatches, "altWeaponMatches", "Alternative Weapon Matches",
     "Also pair weapon meshes whose full names are the same in both bundles (new parts bundles that reuse the "
     "donor's weapon names). Such a pair wins over the one the weapon prefabs made.",
     ""},
    {&RemapOptions::baseDmgParts, "baseForDmgParts", "Use Base for Dmg Parts",
     "Damaged versions of a part take the parts mesh of the whole part: old_head_dmg takes new_head.",
     "a damaged mesh takes only a parts mesh named like it (new_head_dmg) and is blanked when there is none."},
    {&RemapOptions::blackJackMode, "blackJackMode", "Damm BlackJack Mode",
     "For mechs built like the BlackJack, whose weapon meshes are named after their direction or weapon (up, down, "
     "left, right, ppc, mg, gauss, lbx, uac5, ac5, ac10, ac20): those meshes count as weapons, not body parts, and "
     "a donor weapon mesh also matches a weapon prefab that names it as its alternative item.",
     ""},
    {&RemapOptions::blankUnmatchedWeapons, "blankUnmatchedWeapons", "Blank Unmatched Weapons",
     "Blank the donor's weapon meshes that no parts weapon replaces, so the old mech's guns do not show on the new "
     "one.",
     "they are left as they are."},
}};

// What the switch for a model file as the parts does
// (LoadRequest::bakeModelTransforms): the tooltip of the window's Bake
// Transforms and the help of remap's --bake-transforms.
inline constexpr const char* BakeTransformsToolTip =
    "When the parts are a model file (glTF, FBX, OBJ, COLLADA): move each mesh by its object's placement in the "
    "model (position, rotation, scale) before it replaces a donor mesh, for models exported with the transforms on "
    "the objects. Off, each mesh keeps its own vertices, since the donor's prefab places every part.";

// The texts of `option`, one of RemapOptions' seven.
const LoadOptionText& loadOptionText(bool RemapOptions::*option);

// The check box's tooltip: what the option does on, then "Off: " and what it
// does off.
QString loadOptionToolTip(const LoadOptionText& text);
