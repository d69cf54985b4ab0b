#include "remap/rules.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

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
QList<MeshRecord> namedOtherThan(const QList<MeshRecord>& records, const QSet<QString>& names) {
    QList<MeshRecord> others;
    for (const MeshRecord& record : records)
        if (!names.contains(record.name)) others.append(record);
    return others;
}

// A ReplacementMap under construction, with its keys indexed so that finding
// the list under a key costs the same however many keys there are.
class IndexedReplacementMap {
public:
    // The list under `key`, made (at the end of the order) when the key is new.
    QStringList& listUnder(const QString& key) {
        auto at = m_positions.find(key);
        if (at == m_positions.end()) {
            at = m_positions.insert(key, m_map.size());
            m_map.append({key, {}});
        }
        return m_map[*at].second;
    }
    bool hasKey(const QString& key) const { return m_positions.contains(key); }
    const ReplacementMap& map() const { return m_map; }

private:
    ReplacementMap m_map;
    QHash<QString, int> m_positions;
};

QString removed(QString text, const QString& part) { return text.remove(part); }
QString centreAsCenter(QString text) { return text.replace(QStringLiteral("centre"), QStringLiteral("center")); }

// Every parts search name that the body name test pairs with the donor
// search name `otherName`, possibly with repeats: mapNameBody(s, otherName)
// holds exactly when s is one of them.
QStringList bodyNameVariants(const QString& otherName, const RemapOptions& options) {
    const QString dmg = QStringLiteral("_dmg");
    QStringList variants{otherName, centreAsCenter(otherName)};
    if (options.baseDmgParts) variants << removed(otherName, dmg) << centreAsCenter(removed(otherName, dmg));
    if (!options.blankExplodes) variants << removed(otherName, QStringLiteral("_explode"));
    return variants;
}

// The body candidates indexed by every search name that pairs with them, each
// list in candidate order and without repeats, so that a parts mesh finds its
// donors without trying every one.
QHash<QString, QList<const MeshRecord*>> bodyIndex(const QList<BodyCandidate>& candidates,
                                                   const RemapOptions& options) {
    QHash<QString, QList<const MeshRecord*>> index;
    for (const BodyCandidate& candidate : candidates) {
        for (const QString& variant : bodyNameVariants(candidate.searchName, options)) {
            QList<const MeshRecord*>& records = index[variant];
            if (records.isEmpty() || records.last() != candidate.record) records.append(candidate.record);
        }
    }
    return index;
}

// Why an edit is in the list, and how closely its replacement fits.
struct Pairing {
    QString reason;
    PairingStrength strength = PairingStrength::Blank;
};

// Why the body name test pairs `searchName` with `otherName`: the first of
// the donor name's variants, in the order the test tries them, that equals
// the parts name.
Pairing bodyPairing(const QString& searchName, const QString& otherName, const RemapOptions& options) {
    const QString dmg = QStringLiteral("_dmg");
    if (searchName == otherName) return {QStringLiteral("name match"), PairingStrength::SameName};
    if (searchName == centreAsCenter(otherName))
        return {QStringLiteral("name match, \"centre\" read as \"center\""), PairingStrength::CentreAsCenter};
    if (options.baseDmgParts &&
        (searchName == removed(otherName, dmg) || searchName == centreAsCenter(removed(otherName, dmg))))
        return {QStringLiteral("damage part uses the base mesh"), PairingStrength::BasePart};
    return {QStringLiteral("explode part uses the base mesh"), PairingStrength::BasePart};
}

// Why a donor body mesh without a partner is blanked: its name has no part
// to compare, Blank Explodes kept it from the parts mesh of its base name,
// or no parts mesh has its name.
QString bodyBlankReason(const QString& donorName, const QSet<QString>& partsSearchNames, const RemapOptions& options) {
    const std::optional<QString> otherName = textAfterFirstUnderscore(donorName);
    if (!otherName) return QStringLiteral("no underscore in its name: blanked");
    const QString explode = QStringLiteral("_explode");
    if (options.blankExplodes && otherName->contains(explode) &&
        partsSearchNames.contains(removed(*otherName, explode)))
        return QStringLiteral("explode part: blanked (Blank Explodes)");
    return QStringLiteral("no partner: blanked");
}

// The edits with the pairing that `pairingOf` gives each.
QList<MeshEdit> withPairings(QList<MeshEdit> edits, const std::function<Pairing(const MeshEdit&)>& pairingOf) {
    for (MeshEdit& edit : edits) {
        Pairing pairing = pairingOf(edit);
        edit.reason = std::move(pairing.reason);
        edit.strength = pairing.strength;
    }
    return edits;
}

// A blank's pairing: nothing else reached the donor mesh.
Pairing blanking(const QString& reason) { return {reason, PairingStrength::Blank}; }

// How many records bear each name.
QHash<QString, int> countsByName(const QList<MeshRecord>& records) {
    QHash<QString, int> counts;
    for (const MeshRecord& record : records) ++counts[record.name];
    return counts;
}

// The weapon meshes of one side indexed once for the manifest walk, so that
// each manifest entry finds its meshes without trying every one.
class WeaponIndex {
public:
    WeaponIndex(const QList<MeshRecord>& records, bool blackJackMode)
        : m_records(records), m_altCompare(namesOf(records), blackJackMode) {
        for (int at = 0; at < records.size(); ++at) {
            m_components.append(compName(records[at].name));
            if (!m_firstByComponent.contains(m_components.last())) m_firstByComponent.insert(m_components.last(), at);
        }
    }

    // The first record whose component name is `component`.
    const MeshRecord* byComponent(const QString& component) const {
        const int at = m_firstByComponent.value(component, -1);
        return at < 0 ? nullptr : &m_records[at];
    }

    // The first record whose component name is the prefab's or that the
    // alternative comparison pairs with the map: each record counts as tried
    // both ways before the next one.
    const MeshRecord* donorSide(const ManifestMap& map, RemapLog& log) const {
        const int byName = m_firstByComponent.value(map.prefab, -1);
        const int byAlt = m_altCompare.first(map.prefab, map.altMapId);
        const int at = byName < 0 ? byAlt : byAlt < 0 ? byName : std::min(byName, byAlt);
        if (at < 0) return nullptr;
        const MeshRecord& target = m_records[at];
        if (m_components[at] == map.prefab)
            log.info(QStringLiteral("Matched using std compare: %1 -> %2").arg(target.name, map.prefab));
        else
            log.info(QStringLiteral("Matched using alt compare: %1 -> %2").arg(target.name, map.prefab));
        return &target;
    }

private:
    static QStringList namesOf(const QList<MeshRecord>& records) {
        QStringList names;
        for (const MeshRecord& record : records) names << record.name;
        return names;
    }

    const QList<MeshRecord>& m_records;
    QStringList m_components;
    QHash<QString, int> m_firstByComponent;
    AltCompareIndex m_altCompare;
};

// Why a manifest entry paired a weapon: its prefab, named by the container's
// file name, and whether the donor mesh's component name is the prefab's or
// the alternative comparison paired them.
Pairing prefabPairing(const QString& containerName, bool sameComponent) {
    const QString prefab = QFileInfo(containerName).completeBaseName();
    return {sameComponent ? QStringLiteral("weapon prefab %1").arg(prefab)
                          : QStringLiteral("weapon prefab %1, alternative name match").arg(prefab),
            PairingStrength::WeaponPrefab};
}

}  // namespace

QStringList weaponSuffixes(bool blackJackMode) {
    return blackJackMode ? suffixesOf({SuffixKind::HardPoint, SuffixKind::BlackJackWeapon})
                         : suffixesOf({SuffixKind::HardPoint});
}

QStringList bodyDonorSuffixes(bool blackJackMode) {
    return weaponSuffixes(blackJackMode) + suffixesOf({SuffixKind::LeftoverPrimitive});
}

bool hasSuffix(const QString& name, const QStringList& suffixFilters) {
    const QString lastSegment = name.mid(name.lastIndexOf('_') + 1);
    return std::any_of(suffixFilters.begin(), suffixFilters.end(),
                       [&](const QString& prefix) { return lastSegment.startsWith(prefix); });
}

QList<MeshRecord> getObjectsFiltered(const QList<MeshRecord>& records, const QStringList& suffixFilters, bool bEquals) {
    QList<MeshRecord> selected;
    for (const MeshRecord& record : records)
        if (hasSuffix(record.name, suffixFilters) == bEquals) selected.append(record);
    return selected;
}

bool mapNameBody(const QString& searchName, const QString& otherName, const RemapOptions& options) {
    return bodyNameVariants(otherName, options).contains(searchName);
}

QList<MeshEdit> matchBody(const QList<MeshRecord>& parts, const QList<MeshRecord>& donor, const BlankSource& blanks,
                          const RemapOptions& options, RemapLog& log) {
    const QList<MeshRecord> toInsert = getObjectsFiltered(parts, weaponSuffixes(options.blackJackMode), false);
    const QList<MeshRecord> toReplace = getObjectsFiltered(donor, bodyDonorSuffixes(options.blackJackMode), false);
    const auto index = bodyIndex(bodyCandidates(toReplace, log), options);
    IndexedReplacementMap replaceMap;
    QSet<QString> remapped;
    QSet<QString> searchNames;

    for (const MeshRecord& part : toInsert) {
        QString searchName;
        try {
            searchName = afterFirstUnderscore(part.name);
        } catch (const cairn::Error& failure) {
            log.critical(QStringLiteral("SearchName Exception:"));
            log.failure(QStringLiteral("Item Name: %1").arg(part.name), failure);
            continue;
        }
        searchNames.insert(searchName);
        for (const MeshRecord* candidate : index.value(searchName)) {
            replaceMap.listUnder(part.name).append(candidate->name);
            remapped.insert(candidate->name);
        }
    }
    const QList<MeshEdit> replaced =
        withPairings(replacementEdits(replaceMap.map(), toInsert, toReplace), [&](const MeshEdit& edit) {
            return bodyPairing(afterFirstUnderscore(*edit.partsName), afterFirstUnderscore(edit.donorName), options);
        });
    const QList<MeshEdit> blanked = withPairings(
        blankEdits(blanks, namedOtherThan(toReplace, remapped)),
        [&](const MeshEdit& edit) { return blanking(bodyBlankReason(edit.donorName, searchNames, options)); });
    return replaced + blanked;
}

QList<MeshEdit> matchWeapons(const QList<MeshRecord>& parts, const QList<MeshRecord>& donor,
                             const std::optional<QList<ManifestItem>>& manifest, const BlankSource& blanks,
                             const RemapOptions& options, RemapLog& log) {
    const QStringList filter = weaponSuffixes(options.blackJackMode);
    const QList<MeshRecord> toInsert = getObjectsFiltered(parts, filter, true);
    const QList<MeshRecord> toReplace = getObjectsFiltered(donor, filter, true);
    IndexedReplacementMap remap;
    // Why each key of `remap` was paired, as its edits will tell.
    QHash<QString, Pairing> pairings;
    QSet<QString> matched;
    QList<MeshRecord> toBlank;

    if (!manifest)
        throw cairn::NotFoundError(
            "The donor bundle has no AssetBundle object, so it has no manifest of weapon prefabs");

    const WeaponIndex partsIndex(toInsert, options.blackJackMode);
    const WeaponIndex donorIndex(toReplace, options.blackJackMode);
    for (const ManifestItem& entry : *manifest) {
        const std::optional<ManifestMap> read = entry.map();
        if (!read || read->prefab.isEmpty()) continue;
        const ManifestMap& map = *read;

        const MeshRecord* part = partsIndex.byComponent(map.container);
        if (!part) log.debug(QStringLiteral("Missed mapping to part: %1").arg(map.container));
        const MeshRecord* target = donorIndex.donorSide(map, log);
        if (!target) log.debug(QStringLiteral("Missed mapping to donor: %1").arg(map.prefab));

        if (part && target) {
            if (!remap.hasKey(part->name)) {
                remap.listUnder(part->name) = QStringList{target->name};
                pairings.insert(part->name, prefabPairing(entry.name, compName(target->name) == map.prefab));
                matched.insert(target->name);
            } else {
                log.warning(QStringLiteral("Encountered Duplicate Re-Map: %1").arg(entry.name));
            }
        } else {
            log.info(QStringLiteral("Disgarding donor asset: %1, %2").arg(map.container, map.prefab));
        }
    }

    if (options.altWeaponMatches) {
        const QHash<QString, int> donorsByName = countsByName(toReplace);
        for (const MeshRecord& part : toInsert) {
            // Each donor record of the part's full name sets the same one-name
            // list again and logs once.
            const auto found = donorsByName.find(part.name);
            if (found == donorsByName.end()) continue;
            remap.listUnder(part.name) = QStringList{part.name};
            pairings.insert(part.name,
                            {QStringLiteral("same full name (Alternative Weapon Matches)"), PairingStrength::SameName});
            matched.insert(part.name);
            for (int i = 0; i < *found; ++i)
                log.info(QStringLiteral("Found Weapon using alt match: %1").arg(part.name));
        }
    }

    if (options.blankUnmatchedWeapons) {
        for (const MeshRecord& candidate : toReplace) {
            if (matched.contains(candidate.name)) continue;
            toBlank.append(candidate);
            log.info(QStringLiteral("Blanking un-used weapon prefab: ") + candidate.name);
        }
    }

    const QList<MeshEdit> replaced =
        withPairings(replacementEdits(remap.map(), toInsert, toReplace),
                     [&](const MeshEdit& edit) { return pairings.value(*edit.partsName); });
    const QList<MeshEdit> blanked = withPairings(blankEdits(blanks, toBlank), [](const MeshEdit&) {
        return blanking(QStringLiteral("no partner: blanked (Blank Unmatched Weapons)"));
    });
    return replaced + blanked;
}

QList<MeshEdit> runRemapSteps(QList<MeshEdit>& edits, const QList<MeshRecord>& parts, const QList<MeshRecord>& donor,
                              const std::optional<QList<ManifestItem>>& manifest, const BlankSource& blanks,
                              const RemapOptions& options, RemapLog& log) {
    QList<MeshEdit> dropped;
    if (options.importBody)
        dropped += appendStrongestEditPerObject(edits, matchBody(parts, donor, blanks, options, log), log);
    if (options.importWeapons)
        dropped += appendStrongestEditPerObject(edits, matchWeapons(parts, donor, manifest, blanks, options, log), log);
    return dropped;
}
