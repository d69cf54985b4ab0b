// The remap engine's record of one mesh object. It serves as an inventory
// entry (a Mesh found in a bundle) and as an edit (one replacement that the
// EMIP package applies to a donor object).
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QtGlobal>

#include <array>

class ObjectData {
public:
    struct RemapRow {
        QLatin1String search;
        QLatin1String replacement;
    };
    // Rewrites that bring parts and donor mesh names to one spelling of the
    // body locations, applied in this order, each row once.
    static constexpr std::array<RemapRow, 7> CompRemap{{
        {QLatin1String("left_arm"), QLatin1String("leftarm")},
        {QLatin1String("right_arm"), QLatin1String("rightarm")},
        {QLatin1String("forearm_"), QLatin1String("")},
        {QLatin1String("left_torso"), QLatin1String("lefttorso")},
        {QLatin1String("right_torso"), QLatin1String("righttorso")},
        {QLatin1String("center_torso"), QLatin1String("centertorso")},
        {QLatin1String("centre_torso"), QLatin1String("centertorso")},
    }};

    // Inventory: the mesh's own name. Edit: the parts mesh name, or "Blanked".
    QString name;
    // Serialized object bytes; an edit may share them read-only with the
    // record it was made from.
    QByteArray data;
    // Path ID: of the object itself, or for an edit of the donor object.
    qint64 id = 0;
    qint32 type = 0;
    // Edit only: the donor mesh's name.
    QString origName;

    // The name after its first underscore, with the CompRemap rows applied.
    QString compName() const;

    // Pairs this record with a manifest map when the component names differ:
    // missile meshes against their "lrm"/"srm" prefab, "_ah" prefabs against
    // their "b"/"e"/"m" variants, and optionally the full name against the
    // map's alternative item ID. stContainer takes no part in the decision.
    bool altCompare(const QString& stName, const QString& stContainer, const QString& stAltItemId,
                    bool bUseHbsWhy = false) const;

    // "Name: {0}, Size: {1}, tId: {2}"
    QString toString() const;

    bool operator==(const ObjectData&) const = default;
};
