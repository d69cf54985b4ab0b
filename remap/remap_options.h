// The seven options of a load: which remap steps run, and how they pair and
// blank. The defaults are the program's: the window's check boxes start from
// them, and graftwell-cli remap's switches change them. The rules read them
// as they are (remap/rules.h), and remap/load_options.h says what each does.
#pragma once

struct RemapOptions {
    // Body step: donor names with "_explode" get no match through their base
    // name.
    bool blankExplodes = false;
    // Run the body step.
    bool importBody = true;
    // Run the weapon step.
    bool importWeapons = true;
    // Weapon step: also pair parts and donor weapon meshes whose full names
    // are equal.
    bool altWeaponMatches = false;
    // Body step: donor names with "_dmg" also match the base parts mesh.
    bool baseDmgParts = true;
    // For mechs built like the BlackJack: its weapon names count as weapon
    // suffixes in both steps, and the weapon step also pairs a donor mesh
    // with the prefab that names it as its alternative item.
    bool blackJackMode = false;
    // Weapon step: blank the donor weapon meshes that got no partner.
    bool blankUnmatchedWeapons = false;

    bool operator==(const RemapOptions&) const = default;
};
