#include "remap/rules.h"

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
QStringList bodyNameVariants(const QString& otherName, const BodyOptions& options) {
    const QString dmg = QStringLiteral("_dmg");
    QStringList variants{otherName, centreAsCenter(otherName)};
    if (options.baseDmgParts) variants << removed(otherName, dmg) << centreAsCenter(removed(otherName, dmg));
    if (!options.blankExplodes) variants << removed(otherName, QStringLiteral("_explode"));
    return variants;
}

// The body candidates indexed by every search name that pairs with them, each
// list in candidate order and without repeats, so that a parts mesh finds its
// donors without trying every one.
QHash<QString, QList<const MeshRecord*>> bodyIndex(const QList<BodyCandidate>& candidates, const BodyOptions& options) {
    QHash<QString, QList<const MeshRecord*>> index;
    for (const BodyCandidate& candidate : candidates) {
        for (const QString& variant : bodyNameVariants(candidate.searchName, options)) {
            QList<const MeshRecord*>& records = index[variant];
            if (records.isEmpty() || records.last() != candidate.record) records.append(candidate.record);
        }
    }
    return index;
}

// The replacements of `map`, then the blanks of `toBlank`.
QList<MeshEdit> editsOf(const IndexedReplacementMap& map, const QList<MeshRecord>& toBlank,
                        const QList<MeshRecord>& toInsert, const QList<MeshRecord>& toReplace,
                        const BlankSource& blanks) {
    return replacementEdits(map.map(), toInsert, toReplace) + blankEdits(blanks, toBlank);
}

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
    WeaponIndex(const QList<MeshRecord>& records, bool hbsWhyMode)
        : m_records(records), m_altCompare(namesOf(records), hbsWhyMode) {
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
    return bodyNameVariants(otherName, options).contains(searchName);
}

QList<MeshEdit> matchBody(const QList<MeshRecord>& parts, const QList<MeshRecord>& donor, const BlankSource& blanks,
                          const BodyOptions& options, RemapLog& log) {
    const QList<MeshRecord> toInsert = getObjectsFiltered(parts, weaponSuffixes(options.hbsWhyMode), false);
    const QList<MeshRecord> toReplace = getObjectsFiltered(donor, bodyDonorSuffixes(options.hbsWhyMode), false);
    const auto index = bodyIndex(bodyCandidates(toReplace, log), options);
    IndexedReplacementMap replaceMap;
    QSet<QString> remapped;

    for (const MeshRecord& part : toInsert) {
        QString searchName;
        try {
            searchName = afterFirstUnderscore(part.name);
        } catch (const cairn::Error& failure) {
            log.critical(QStringLiteral("SearchName Exception:"));
            log.failure(QStringLiteral("Item Name: %1").arg(part.name), failure);
            continue;
        }
        for (const MeshRecord* candidate : index.value(searchName)) {
            replaceMap.listUnder(part.name).append(candidate->name);
            remapped.insert(candidate->name);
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
    IndexedReplacementMap remap;
    QSet<QString> matched;
    QList<MeshRecord> toBlank;

    if (!manifest)
        throw cairn::NotFoundError(
            "The donor bundle has no AssetBundle object, so it has no manifest of weapon prefabs");

    const WeaponIndex partsIndex(toInsert, options.hbsWhyMode);
    const WeaponIndex donorIndex(toReplace, options.hbsWhyMode);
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
                matched.insert(target->name);
            } else {
                log.warning(QStringLiteral("Encountered Duplicate Re-Map: %1").arg(entry.name));
            }
        } else {
            log.info(QStringLiteral("Disgarding donor asset: %1, %2").arg(map.container, map.prefab));
        }
    }

    if (options.altWeaponPattern) {
        const QHash<QString, int> donorsByName = countsByName(toReplace);
        for (const MeshRecord& part : toInsert) {
            // Each donor record of the part's full name sets the same one-name
            // list again and logs once.
            const auto found = donorsByName.find(part.name);
            if (found == donorsByName.end()) continue;
            remap.listUnder(part.name) = QStringList{part.name};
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

    return editsOf(remap, toBlank, toInsert, toReplace, blanks);
}
