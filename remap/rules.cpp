#include "remap/rules.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <vector>

#include "cairn/errors.hpp"
#include "remap/chained_index.h"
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

// The donor body meshes that a parts mesh can reach, indexed by every parts
// search name that pairs with them, so that a parts mesh finds its donors
// without trying every one. A name without an underscore has no part to
// compare: that mesh is left to be blanked, with a WARNING.
class BodyCandidates {
public:
    BodyCandidates(const MeshRecordRefs& toReplace, const RemapOptions& options, RemapLog& log)
        : m_searchNames(std::size_t(toReplace.size())) {
        m_variants.reserve(int(toReplace.size()));
        for (int at = 0; at < toReplace.size(); ++at) {
            const MeshRecord& record = *toReplace[at];
            if (std::optional<QString> searchName = textAfterFirstUnderscore(record.name)) {
                fileUnderVariants(bodyNameVariants(*searchName, options), at);
                m_searchNames[std::size_t(at)] = std::move(*searchName);
                continue;
            }
            log.warning(QStringLiteral("Donor mesh '%1' (path ID %2) has no underscore in its name, so no parts mesh "
                                       "can replace it; it is blanked.")
                            .arg(record.name, QString::number(record.pathId)));
        }
    }

    // Calls `reach` with the position of each donor mesh whose name pairs
    // with the parts search name, in the donor's order, each once.
    template <typename Reach>
    void forEachPairing(const QString& searchName, const Reach& reach) const {
        for (int link = m_variants.first(searchName); link >= 0; link = m_variants.next(link))
            reach(m_donorAt[std::size_t(link)]);
    }
    // The compared part of the name of the donor mesh at `position`.
    const QString& searchNameAt(int position) const { return m_searchNames[std::size_t(position)]; }

private:
    // Files the donor mesh at `position` once under each of its name's
    // variants, which may repeat.
    void fileUnderVariants(const QStringList& variants, int position) {
        for (auto variant = variants.begin(); variant != variants.end(); ++variant) {
            if (std::find(variants.begin(), variant, *variant) != variant) continue;
            m_variants.append(*variant);
            m_donorAt.push_back(position);
        }
    }

    // Each name variant's links, whose donor positions are in m_donorAt.
    ChainedIndex<QString> m_variants;
    std::vector<int> m_donorAt;
    // Empty for a name without an underscore.
    std::vector<QString> m_searchNames;
};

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

void setPairing(MeshEdit& edit, Pairing pairing) {
    edit.reason = std::move(pairing.reason);
    edit.strength = pairing.strength;
}

// A blank's pairing: nothing else reached the donor mesh.
Pairing blanking(const QString& reason) { return {reason, PairingStrength::Blank}; }

// How many records bear each name.
QHash<QString, int> countsByName(const MeshRecordRefs& records) {
    QHash<QString, int> counts;
    for (const MeshRecord* record : records) ++counts[record->name];
    return counts;
}

// The weapon meshes of one side indexed once for the manifest walk, so that
// each manifest entry finds its meshes without trying every one.
class WeaponIndex {
public:
    WeaponIndex(const MeshRecordRefs& records, bool blackJackMode)
        : m_records(records), m_altCompare(namesOf(records), blackJackMode) {
        for (int at = 0; at < records.size(); ++at) {
            m_components.append(compName(records[at]->name));
            if (!m_firstByComponent.contains(m_components.last())) m_firstByComponent.insert(m_components.last(), at);
        }
    }

    // The first record whose component name is `component`.
    const MeshRecord* byComponent(const QString& component) const {
        const int at = m_firstByComponent.value(component, -1);
        return at < 0 ? nullptr : m_records[at];
    }

    // The first record whose component name is the prefab's or that the
    // alternative comparison pairs with the map: each record counts as tried
    // both ways before the next one.
    const MeshRecord* donorSide(const ManifestMap& map, RemapLog& log) const {
        const int byName = m_firstByComponent.value(map.prefab, -1);
        const int byAlt = m_altCompare.first(map.prefab, map.altMapId);
        const int at = byName < 0 ? byAlt : byAlt < 0 ? byName : std::min(byName, byAlt);
        if (at < 0) return nullptr;
        const MeshRecord& target = *m_records[at];
        if (m_components[at] == map.prefab)
            log.info(QStringLiteral("Matched using std compare: %1 -> %2").arg(target.name, map.prefab));
        else
            log.info(QStringLiteral("Matched using alt compare: %1 -> %2").arg(target.name, map.prefab));
        return &target;
    }

private:
    static QStringList namesOf(const MeshRecordRefs& records) {
        QStringList names;
        for (const MeshRecord* record : records) names << record->name;
        return names;
    }

    const MeshRecordRefs& m_records;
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
    const QStringView lastSegment = QStringView(name).mid(name.lastIndexOf('_') + 1);
    return std::any_of(suffixFilters.begin(), suffixFilters.end(),
                       [&](const QString& prefix) { return lastSegment.startsWith(prefix); });
}

MeshRecordRefs getObjectsFiltered(const QVector<MeshRecord>& records, const QStringList& suffixFilters, bool bEquals) {
    MeshRecordRefs selected;
    for (const MeshRecord& record : records)
        if (hasSuffix(record.name, suffixFilters) == bEquals) selected.append(&record);
    return selected;
}

bool mapNameBody(const QString& searchName, const QString& otherName, const RemapOptions& options) {
    return bodyNameVariants(otherName, options).contains(searchName);
}

QList<MeshEdit> matchBody(const QVector<MeshRecord>& parts, const QVector<MeshRecord>& donor, const BlankSource& blanks,
                          const RemapOptions& options, RemapLog& log) {
    const MeshRecordRefs toInsert = getObjectsFiltered(parts, weaponSuffixes(options.blackJackMode), false);
    const MeshRecordRefs toReplace = getObjectsFiltered(donor, bodyDonorSuffixes(options.blackJackMode), false);
    const BodyCandidates candidates(toReplace, options, log);
    // A later parts mesh of a name already paired reaches the same donor
    // meshes, and the first of a name is the one the edits copy: it adds
    // nothing.
    ArenaSet<QString> pairedPartsNames(toInsert.size());
    std::vector<bool> paired(std::size_t(toReplace.size()));
    // Only Blank Explodes asks for the parts search names, to say why an
    // explode part was blanked.
    QSet<QString> searchNames;
    QList<MeshEdit> edits;
    edits.reserve(int(toReplace.size()));

    for (const MeshRecord* part : toInsert) {
        QString searchName;
        try {
            searchName = afterFirstUnderscore(part->name);
        } catch (const cairn::Error& failure) {
            log.critical(QStringLiteral("SearchName Exception:"));
            log.failure(QStringLiteral("Item Name: %1").arg(part->name), failure);
            continue;
        }
        if (options.blankExplodes) searchNames.insert(searchName);
        if (pairedPartsNames.contains(part->name)) continue;
        bool reached = false;
        candidates.forEachPairing(searchName, [&](int at) {
            MeshEdit edit = replacementEdit(*toReplace[at], *part);
            setPairing(edit, bodyPairing(searchName, candidates.searchNameAt(at), options));
            edits.append(std::move(edit));
            paired[std::size_t(at)] = true;
            reached = true;
        });
        if (reached) pairedPartsNames.insert(part->name);
    }
    for (int at = 0; at < toReplace.size(); ++at) {
        if (paired[std::size_t(at)]) continue;
        if (std::optional<MeshEdit> edit = blankEdit(blanks, *toReplace[at])) {
            setPairing(*edit, blanking(bodyBlankReason(edit->donorName, searchNames, options)));
            edits.append(std::move(*edit));
        }
    }
    return edits;
}

QList<MeshEdit> matchWeapons(const QVector<MeshRecord>& parts, const QVector<MeshRecord>& donor,
                             const std::optional<QList<ManifestItem>>& manifest, const BlankSource& blanks,
                             const RemapOptions& options, RemapLog& log) {
    const QStringList filter = weaponSuffixes(options.blackJackMode);
    const MeshRecordRefs toInsert = getObjectsFiltered(parts, filter, true);
    const MeshRecordRefs toReplace = getObjectsFiltered(donor, filter, true);
    IndexedReplacementMap remap;
    // Why each key of `remap` was paired, as its edits will tell.
    QHash<QString, Pairing> pairings;
    QSet<QString> matched;
    MeshRecordRefs toBlank;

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
        for (const MeshRecord* part : toInsert) {
            // Each donor record of the part's full name sets the same one-name
            // list again and logs once.
            const auto found = donorsByName.find(part->name);
            if (found == donorsByName.end()) continue;
            remap.listUnder(part->name) = QStringList{part->name};
            pairings.insert(part->name,
                            {QStringLiteral("same full name (Alternative Weapon Matches)"), PairingStrength::SameName});
            matched.insert(part->name);
            for (int i = 0; i < *found; ++i)
                log.info(QStringLiteral("Found Weapon using alt match: %1").arg(part->name));
        }
    }

    if (options.blankUnmatchedWeapons) {
        for (const MeshRecord* candidate : toReplace) {
            if (matched.contains(candidate->name)) continue;
            toBlank.append(candidate);
            log.info(QStringLiteral("Blanking un-used weapon prefab: ") + candidate->name);
        }
    }

    QList<MeshEdit> edits = replacementEdits(remap.map(), toInsert, toReplace);
    for (MeshEdit& edit : edits) setPairing(edit, pairings.value(*edit.partsName));
    for (const MeshRecord* candidate : toBlank) {
        if (std::optional<MeshEdit> edit = blankEdit(blanks, *candidate)) {
            setPairing(*edit, blanking(QStringLiteral("no partner: blanked (Blank Unmatched Weapons)")));
            edits.append(std::move(*edit));
        }
    }
    return edits;
}

QList<MeshEdit> runRemapSteps(QList<MeshEdit>& edits, const QVector<MeshRecord>& parts,
                              const QVector<MeshRecord>& donor, const std::optional<QList<ManifestItem>>& manifest,
                              const BlankSource& blanks, const RemapOptions& options, RemapLog& log) {
    QList<MeshEdit> dropped;
    if (options.importBody)
        dropped += appendStrongestEditPerObject(edits, matchBody(parts, donor, blanks, options, log), log);
    if (options.importWeapons)
        dropped += appendStrongestEditPerObject(edits, matchWeapons(parts, donor, manifest, blanks, options, log), log);
    return dropped;
}
