// The remap rules: which parts mesh replaces which donor mesh, and which
// donor meshes are blanked. Body meshes pair by their names; weapon meshes
// pair through the donor manifest's weapon prefabs. Both steps work on the
// mesh records of the two inventories and give edits; their log records go
// to a RemapLog.
#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

#include "remap/edit_list.h"
#include "remap/mesh_record.h"
#include "remap/remap_log.h"
#include "remap/remap_options.h"

// What the last underscore-separated segment of a mesh name tells about the
// mesh when it starts with one of these prefixes.
enum class SuffixKind {
    // A weapon mounted on a hard point, named by the hard point's kind.
    HardPoint,
    // A weapon mesh of the BlackJack model, which names its weapons by
    // mounting direction or weapon type instead; recognised in BlackJack mode
    // only.
    BlackJackWeapon,
    // A modelling primitive left over in a donor bundle under its modelling
    // tool's default name (pCone1, polySurface3); never replaced, never
    // blanked.
    LeftoverPrimitive,
};

struct MeshSuffix {
    QLatin1String prefix;
    SuffixKind kind;
};

inline const std::array<MeshSuffix, 19> MeshSuffixes{{
    {QLatin1String("eh"), SuffixKind::HardPoint},  // energy
    {QLatin1String("mh"), SuffixKind::HardPoint},  // missile
    {QLatin1String("bh"), SuffixKind::HardPoint},  // ballistic
    {QLatin1String("ah"), SuffixKind::HardPoint},  // anti-personnel
    {QLatin1String("up"), SuffixKind::BlackJackWeapon},
    {QLatin1String("down"), SuffixKind::BlackJackWeapon},
    {QLatin1String("left"), SuffixKind::BlackJackWeapon},
    {QLatin1String("right"), SuffixKind::BlackJackWeapon},
    {QLatin1String("ppc"), SuffixKind::BlackJackWeapon},    // particle projector cannon
    {QLatin1String("mg"), SuffixKind::BlackJackWeapon},     // machine gun
    {QLatin1String("gauss"), SuffixKind::BlackJackWeapon},  // gauss rifle
    {QLatin1String("lbx"), SuffixKind::BlackJackWeapon},    // LB-X autocannon
    {QLatin1String("uac5"), SuffixKind::BlackJackWeapon},   // ultra autocannon
    {QLatin1String("ac5"), SuffixKind::BlackJackWeapon},    // autocannons
    {QLatin1String("ac10"), SuffixKind::BlackJackWeapon},
    {QLatin1String("ac20"), SuffixKind::BlackJackWeapon},
    {QLatin1String("pCone"), SuffixKind::LeftoverPrimitive},
    {QLatin1String("pSphere"), SuffixKind::LeftoverPrimitive},
    {QLatin1String("polySurface"), SuffixKind::LeftoverPrimitive},
}};

// The prefixes that mark weapon meshes: the hard points, and in BlackJack
// mode the BlackJack weapon names too. Parts meshes without one of them are
// body meshes.
QStringList weaponSuffixes(bool blackJackMode);
// The prefixes that keep a donor mesh out of the body step: the weapon
// suffixes and the leftover primitives.
QStringList bodyDonorSuffixes(bool blackJackMode);

// Whether the last underscore-separated segment of `name` starts with one of
// the prefixes.
bool hasSuffix(const QString& name, const QStringList& suffixFilters);

// The records whose last underscore-separated name segment starts with one
// of the prefixes (bEquals true), or those whose does not (false), in order,
// pointing into `records`.
MeshRecordRefs getObjectsFiltered(const QVector<MeshRecord>& records, const QStringList& suffixFilters, bool bEquals);

// Body name test: `searchName` is a parts name after its first underscore,
// `otherName` a donor name after its first underscore. Only the donor name
// is varied. Reads baseDmgParts and blankExplodes.
bool mapNameBody(const QString& searchName, const QString& otherName, const RemapOptions& options);

// The body step over all meshes of both bundles: every parts body mesh
// replaces the donor body meshes whose names it matches; every donor body
// mesh without a partner is blanked with its blank from `blanks`, each by its own path ID.
// A donor body mesh whose name has no underscore matches nothing and is
// blanked, with a WARNING. Reads baseDmgParts, blankExplodes and
// blackJackMode (runRemapSteps reads importBody).
QList<MeshEdit> matchBody(const QVector<MeshRecord>& parts, const QVector<MeshRecord>& donor, const BlankSource& blanks,
                          const RemapOptions& options, RemapLog& log);

// A donor manifest entry as the weapon step walks it: its container name,
// and its manifest map, read only when the step reaches the entry. A read
// gives nothing for an entry that is skipped (its reader has reported why);
// a read that fails fails the step.
struct ManifestItem {
    QString name;
    std::function<std::optional<ManifestMap>()> map;
};

// The weapon step: each manifest entry pairs the parts weapon mesh named by
// its container with the donor weapon mesh named by its prefab. NotFoundError
// when the donor has no manifest; a failing map read fails the step. Edits
// are made only at the end, so a failed step gives none. Reads
// altWeaponMatches, blankUnmatchedWeapons and blackJackMode (runRemapSteps
// reads importWeapons).
QList<MeshEdit> matchWeapons(const QVector<MeshRecord>& parts, const QVector<MeshRecord>& donor,
                             const std::optional<QList<ManifestItem>>& manifest, const BlankSource& blanks,
                             const RemapOptions& options, RemapLog& log);

// The remap steps that `options` switch on, the body step first: appends
// the strongest edit for each donor object to `edits`, so that the body
// step's edits stay there when the weapon step fails, and gives the edits
// dropped because their donor object already had one.
QList<MeshEdit> runRemapSteps(QList<MeshEdit>& edits, const QVector<MeshRecord>& parts,
                              const QVector<MeshRecord>& donor, const std::optional<QList<ManifestItem>>& manifest,
                              const BlankSource& blanks, const RemapOptions& options, RemapLog& log);
