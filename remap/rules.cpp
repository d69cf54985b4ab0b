#include "remap/rules.h"

#include <algorithm>

#include "cairn/errors.hpp"
#include "remap/mesh_names.h"

namespace {

QStringList suffixesOf(std::initializer_list<SuffixKind> kinds) {
    QStringList prefixes;
    for (const MeshSuffix& suffix : MeshSuffixes)
        if (std::find(kinds.begin(), kinds.end(), suffix.kind) != kinds.end()) prefixes << suffix.prefix;
    return prefixes;
}

// The text after the first underscore; nothing for a name without one.
std::optional<QString> textAfterFirstUnderscore(const QString& name) {
    const int at = name.indexOf('_');
    if (at < 0) return std::nullopt;
    return name.mid(at + 1);
}

// The same, failing for a name without an underscore.
QString afterFirstUnderscore(const QString& name) {
    if (std::optional<QString> text = textAfterFirstUnderscore(name)) return *text;
    throw cairn::NotFoundError("Mesh name '" + name.toStdString() + "' has no underscore");
}

// A donor body mesh with the part of its name that the body names are
// compared by.
struct BodyCandidate {
    const MeshRecord* record;
    QString searchName;
};

// The donor body meshes that a parts mesh can reach. A name without an
// underscore has no part to compare: that mesh is left to be blanked, with a
// WARNING.
QList<BodyCandidate> bodyCandidates(const QList<MeshRecord>& toReplace, RemapLog& log) {
    QList<BodyCandidate> candidates;
    for (const MeshRecord& record : toReplace) {
        if (std::optional<QString> searchName = textAfterFirstUnderscore(record.name)) {
            candidates.append({&record, *searchName});
            continue;
        }
        log.warning(QStringLiteral("Donor mesh '%1' (path ID %2) has no underscore in its name, so no parts mesh "
                                   "can replace it; it is blanked.")
                        .arg(record.name, QString::number(record.pathId)));
    }
    return candidates;
}

// The records of `records` whose names `names` does not hold, in order.
QList<MeshRecord> namedOtherThan(const QList<MeshRecord>& records, const QStringList& names) {
    QList<MeshRecord> others;
    for (const MeshRecord& record : records)
        if (!names.contains(record.name)) others.append(record);
    return others;
}

// The list under `key`, made (at the end of the order) when the key is new.
QStringList& listUnder(ReplacementMap& map, const QString& key) {
    for (auto& entry : map)
        if (entry.first == key) return entry.second;
    map.append({key, {}});
    return map.last().second;
}

bool hasKey(const ReplacementMap& map, const QString& key) {
    for (const auto& entry : map)
        if (entry.first == key) return true;
    return false;
}

QString removed(QString text, const QString& part) { return text.remove(part); }
QString centreAsCenter(QString text) { return text.replace(QStringLiteral("centre"), QStringLiteral("center")); }

// The replacements of `map`, then the blanks of `toBlank`.
QList<MeshEdit> editsOf(const ReplacementMap& map, const QList<MeshRecord>& toBlank, const QList<MeshRecord>& toInsert,
                        const QList<MeshRecord>& toReplace, const BlankSource& blanks) {
    return replacementEdits(map, toInsert, toReplace) + blankEdits(blanks, toBlank);
}

// The first candidate whose component name is the container's.
const MeshRecord* partsSide(const QList<MeshRecord>& toInsert, const ManifestMap& map) {
    for (const MeshRecord& candidate : toInsert)
        if (compName(candidate.name) == map.container) return &candidate;
    return nullptr;
}

// The first candidate whose component name is the prefab's or that the
// alternative comparison pairs with the map; each candidate is tried both
// ways before the next one.
const MeshRecord* donorSide(const QList<MeshRecord>& toReplace, const ManifestMap& map, bool hbsWhyMode,
                            RemapLog& log) {
    for (const MeshRecord& candidate : toReplace) {
        if (compName(candidate.name) == map.prefab) {
            log.info(QStringLiteral("Matched using std compare: %1 -> %2").arg(candidate.name, map.prefab));
            return &candidate;
        }
        if (altCompare(candidate.name, map.prefab, map.container, map.altMapId, hbsWhyMode)) {
            log.info(QStringLiteral("Matched using alt compare: %1 -> %2").arg(candidate.name, map.prefab));
            return &candidate;
        }
    }
    return nullptr;
}

}  // namespace

QStringList weaponSuffixes(bool hbsWhyMode) {
    return hbsWhyMode ? suffixesOf({SuffixKind::HardPoint, SuffixKind::BlackJackWeapon})
                      : suffixesOf({SuffixKind::HardPoint});
}

QStringList bodyDonorSuffixes(bool hbsWhyMode) {
    return weaponSuffixes(hbsWhyMode) + suffixesOf({SuffixKind::LeftoverPrimitive});
}

QList<MeshRecord> getObjectsFiltered(const QList<MeshRecord>& records, const QStringList& suffixFilters, bool bEquals) {
    QList<MeshRecord> selected;
    for (const MeshRecord& record : records) {
        const QString lastSegment = record.name.mid(record.name.lastIndexOf('_') + 1);
        bool belongs = false;
        for (const QString& prefix : suffixFilters) {
            if (lastSegment.startsWith(prefix)) {
                belongs = true;
                break;
            }
        }
        if (belongs == bEquals) selected.append(record);
    }
    return selected;
}

bool mapNameBody(const QString& searchName, const QString& otherName, const BodyOptions& options) {
    const QString dmg = QStringLiteral("_dmg");
    if (options.baseDmgParts) {
        if (searchName == otherName || searchName == removed(otherName, dmg) ||
            searchName == centreAsCenter(otherName) || searchName == centreAsCenter(removed(otherName, dmg)))
            return true;
    } else if (searchName == otherName || searchName == centreAsCenter(otherName)) {
        return true;
    }
    if (!options.blankExplodes)
        return searchName == otherName || searchName == removed(otherName, QStringLiteral("_explode"));
    return false;
}

QList<MeshEdit> matchBody(const QList<MeshRecord>& parts, const QList<MeshRecord>& donor, const BlankSource& blanks,
                          const BodyOptions& options, RemapLog& log) {
    const QList<MeshRecord> toInsert = getObjectsFiltered(parts, weaponSuffixes(options.hbsWhyMode), false);
    const QList<MeshRecord> toReplace = getObjectsFiltered(donor, bodyDonorSuffixes(options.hbsWhyMode), false);
    const QList<BodyCandidate> candidates = bodyCandidates(toReplace, log);
    ReplacementMap replaceMap;
    QStringList remapped;

    for (const MeshRecord& part : toInsert) {
        QString searchName;
        try {
            searchName = afterFirstUnderscore(part.name);
        } catch (const cairn::Error& failure) {
            log.critical(QStringLiteral("SearchName Exception:"));
            log.failure(QStringLiteral("Item Name: %1").arg(part.name), failure);
            continue;
        }
        for (const BodyCandidate& candidate : candidates) {
            if (mapNameBody(searchName, candidate.searchName, options)) {
                listUnder(replaceMap, part.name).append(candidate.record->name);
                remapped.append(candidate.record->name);
            }
        }
    }
    return editsOf(replaceMap, namedOtherThan(toReplace, remapped), toInsert, toReplace, blanks);
}

QList<MeshEdit> matchWeapons(const QList<MeshRecord>& parts, const QList<MeshRecord>& donor,
                             const std::optional<QList<ManifestItem>>& manifest, const BlankSource& blanks,
                             const WeaponOptions& options, RemapLog& log) {
    const QStringList filter = weaponSuffixes(options.hbsWhyMode);
    const QList<MeshRecord> toInsert = getObjectsFiltered(parts, filter, true);
    const QList<MeshRecord> toReplace = getObjectsFiltered(donor, filter, true);
    ReplacementMap remap;
    QStringList matched;
    QList<MeshRecord> toBlank;

    if (!manifest)
        throw cairn::NotFoundError(
            "The donor bundle has no AssetBundle object, so it has no manifest of weapon prefabs");

    for (const ManifestItem& entry : *manifest) {
        const std::optional<ManifestMap> read = entry.map();
        if (!read || read->prefab.isEmpty()) continue;
        const ManifestMap& map = *read;

        const MeshRecord* part = partsSide(toInsert, map);
        if (!part) log.debug(QStringLiteral("Missed mapping to part: %1").arg(map.container));
        const MeshRecord* target = donorSide(toReplace, map, options.hbsWhyMode, log);
        if (!target) log.debug(QStringLiteral("Missed mapping to donor: %1").arg(map.prefab));

        if (part && target) {
            if (!hasKey(remap, part->name)) {
                listUnder(remap, part->name) = QStringList{target->name};
                matched.append(target->name);
            } else {
                log.warning(QStringLiteral("Encountered Duplicate Re-Map: %1").arg(entry.name));
            }
        } else {
            log.info(QStringLiteral("Disgarding donor asset: %1, %2").arg(map.container, map.prefab));
        }
    }

    if (options.altWeaponPattern) {
        for (const MeshRecord& part : toInsert) {
            for (const MeshRecord& candidate : toReplace) {
                if (candidate.name != part.name) continue;
                listUnder(remap, part.name) = QStringList{candidate.name};
                matched.append(candidate.name);
                log.info(QStringLiteral("Found Weapon using alt match: %1").arg(part.name));
            }
        }
    }

    if (options.blankUnmatchedWeapons) {
        for (const MeshRecord& candidate : toReplace) {
            if (matched.contains(candidate.name)) continue;
            toBlank.append(candidate);
            log.info(QStringLiteral("Blanking un-used weapon prefab: ") + candidate.name);
        }
    }

    return editsOf(remap, toBlank, toInsert, toReplace, blanks);
}
