// The two name operations of the weapon step: the component name of a mesh
// (its name after the first underscore, body locations spelt one way) and the
// alternative comparison that pairs a donor mesh with a weapon prefab when
// their component names differ.
#pragma once

#include <QHash>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

struct CompRemapRow {
    QLatin1String search;
    QLatin1String replacement;
};

// Rewrites that bring parts and donor mesh names to one spelling of the body
// locations, applied in this order, each row once.
inline const std::array<CompRemapRow, 7> CompRemap{{
    {QLatin1String("left_arm"), QLatin1String("leftarm")},
    {QLatin1String("right_arm"), QLatin1String("rightarm")},
    {QLatin1String("forearm_"), QLatin1String("")},
    {QLatin1String("left_torso"), QLatin1String("lefttorso")},
    {QLatin1String("right_torso"), QLatin1String("righttorso")},
    {QLatin1String("center_torso"), QLatin1String("centertorso")},
    {QLatin1String("centre_torso"), QLatin1String("centertorso")},
}};

// The text after the first underscore; nothing for a name without one. The
// body rules pair meshes by it, and textures pair with image files by it.
std::optional<QString> textAfterFirstUnderscore(const QString& name);

// The mesh name after its first underscore (the whole name without one), with
// the CompRemap rows applied.
QString compName(const QString& meshName);

// Pairs the mesh `meshName` with a manifest map when the component names
// differ: missile meshes against their "lrm"/"srm" prefab, "_ah" prefabs
// against their "b"/"e"/"m" variants, and with blackJackMode the full mesh name
// against the map's alternative item ID. The first of these whose condition
// holds decides alone. The map's container name takes no part in the
// decision, so it is not asked for.
bool altCompare(const QString& meshName, const QString& stName, const QString& stAltItemId, bool blackJackMode = false);

// The first of a list of mesh names that altCompare pairs with a manifest
// map, found without trying every name: the names are indexed once by each
// prefab name or item ID that can pair with them.
class AltCompareIndex {
public:
    AltCompareIndex(const QStringList& meshNames, bool blackJackMode);

    // The position of the first name for which altCompare(name, stName,
    // stAltItemId, blackJackMode) holds; -1 when there is none.
    int first(const QString& stName, const QString& stAltItemId) const;

private:
    // Missile meshes by their "lrm" and "srm" component names.
    QHash<QString, int> m_missileVariants;
    // The other meshes by their component names and, with blackJackMode, by
    // their full names.
    QHash<QString, int> m_components;
    QHash<QString, int> m_meshNames;
    bool m_blackJackMode;
};
