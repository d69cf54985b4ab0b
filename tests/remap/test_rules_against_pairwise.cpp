// The remap rules look donor names up by their name variants. This test runs
// them against the plain pairwise form of the same rules (every parts mesh
// tried with every donor mesh through the public name tests) on random
// inputs, and requires the very same edits in the very same order, each with
// the same reason and strength, and the same edit standing for each donor
// object once both steps' edits are merged.
#include <gtest/gtest.h>

#include <QHash>

#include <functional>
#include <random>

#include "engine_fixtures.hpp"
#include "remap/mesh_names.h"
#include "remap/rules.h"

using namespace engine_tests;

namespace {

// Both sides blank with these same bytes: the test hands them to the rules through blankFromFile,
// and pairwiseEdits puts them in its edits directly, so blanking edits can compare equal.
const QByteArray blankData("BLANK");

// Cuts at the first underscore, not the last: "old_left_arm" gives "left_arm". "old_" gives an
// empty name, which still counts as a name; only a name with no underscore at all gives nullopt,
// and callers then leave that mesh unpaired.
std::optional<QString> afterFirstUnderscore(const QString& name) {
    const int at = name.indexOf('_');
    if (at < 0) return std::nullopt;
    return name.mid(at + 1);
}

// An ordered name -> names map with plain linear look-ups.
struct PairwiseMap {
    // The two lists run in step: lists[i] belongs to keys[i]. Keys stay in the order they were
    // first added, and pairwiseEdits walks them in that order, so it decides the order of the
    // replacement edits.
    QStringList keys;
    QList<QStringList> lists;

    // Adds an empty list on the first request for a key. The reference points into `lists`, so use
    // it before the next call, which may append and move the elements. Assigning through it swaps
    // a key's list without changing the key's position.
    QStringList& listUnder(const QString& key) {
        if (!keys.contains(key)) {
            keys << key;
            lists << QStringList{};
        }
        return lists[keys.indexOf(key)];
    }
};

// Identity comes from the donor record, since that is the object being overwritten; the parts side
// gives only its name and bytes. A nullopt partsName marks a blanking edit. pairwiseEdits fills in
// the reason afterwards, and the strength for replacements.
MeshEdit pairwiseEdit(const MeshRecord& donor, const std::optional<QString>& partsName, const QByteArray& bytes) {
    MeshEdit edit;
    edit.donorName = donor.name;
    edit.partsName = partsName;
    edit.pathId = donor.pathId;
    edit.typeId = donor.typeId;
    edit.bytes = bytes;
    return edit;
}

// Why an edit is made, and how closely its replacement fits.
struct Pairing {
    QString reason;
    PairingStrength strength = PairingStrength::Blank;
};

using PairingOf = std::function<Pairing(const MeshRecord& part, const MeshRecord& donor)>;
using BlankReasonOf = std::function<QString(const MeshRecord& donor)>;

// Every key's first parts record replaces each donor record listed under it,
// in donor order; then every donor record of `toBlank` is blanked.
QList<MeshEdit> pairwiseEdits(const PairwiseMap& map, const QVector<MeshRecord>& toInsert,
                              const QVector<MeshRecord>& toReplace, const QVector<MeshRecord>& toBlank,
                              const PairingOf& pairingOf, const BlankReasonOf& blankReasonOf) {
    QList<MeshEdit> edits;
    for (int k = 0; k < map.keys.size(); ++k) {
        // Parts meshes can share a name, and the first one supplies the bytes. randomMeshes ends
        // each record's bytes with its index, so that taking a later duplicate shows up in the
        // comparison.
        const auto part =
            std::find_if(toInsert.begin(), toInsert.end(), [&](const MeshRecord& p) { return p.name == map.keys[k]; });
        if (part == toInsert.end()) continue;
        for (const MeshRecord& donor : toReplace) {
            // Donors are tested by name while walking the records, so a name listed twice still
            // gives one edit per record, and two donor records of one name get an edit each. A
            // donor listed under two keys gets an edit under both; pairwiseStrongest settles that
            // later.
            if (!map.lists[k].contains(donor.name)) continue;
            edits << pairwiseEdit(donor, part->name, part->bytes);
            const Pairing pairing = pairingOf(*part, donor);
            edits.last().reason = pairing.reason;
            edits.last().strength = pairing.strength;
        }
    }
    for (const MeshRecord& donor : toBlank) {
        edits << pairwiseEdit(donor, std::nullopt, blankData);
        edits.last().reason = blankReasonOf(donor);
    }
    return edits;
}

// Why the body test pairs two names, found by asking the test again with
// fewer of its variants allowed.
Pairing pairwiseBodyPairing(const QString& searchName, const QString& otherName, const RemapOptions& options) {
    // The pair must already match under `options`; the order of the tests then finds what made it
    // match. With both the explode and the damage variants shut out, a match that is not literal
    // is put down to the spelling of centre. Damage parts are let in next, if the options allow
    // them, and whatever is left was paired as an explode part.
    if (searchName == otherName) return {"name match", PairingStrength::SameName};
    if (mapNameBody(searchName, otherName, {.blankExplodes = true, .baseDmgParts = false}))
        return {"name match, \"centre\" read as \"center\"", PairingStrength::CentreAsCenter};
    if (mapNameBody(searchName, otherName, {.blankExplodes = true, .baseDmgParts = options.baseDmgParts}))
        return {"damage part uses the base mesh", PairingStrength::BasePart};
    return {"explode part uses the base mesh", PairingStrength::BasePart};
}

// Why an unpaired donor body mesh is blanked: Blank Explodes is named only
// when clearing it would have paired the mesh.
QString pairwiseBodyBlankReason(const MeshRecord& target, const QVector<MeshRecord>& toInsert,
                                const RemapOptions& options) {
    const std::optional<QString> otherName = afterFirstUnderscore(target.name);
    if (!otherName) return "no underscore in its name: blanked";
    // The damage variant is shut out of this trial whatever the options say, so a mesh is put down
    // to Blank Explodes only if a part matches it without that variant.
    const RemapOptions explodesKept{.baseDmgParts = false};
    for (const MeshRecord& part : toInsert) {
        const std::optional<QString> searchName = afterFirstUnderscore(part.name);
        // One matching part is enough. With Blank Explodes off the condition fails for each part,
        // and the mesh gets the plain reason below.
        if (options.blankExplodes && searchName && mapNameBody(*searchName, *otherName, explodesKept))
            return "explode part: blanked (Blank Explodes)";
    }
    return "no partner: blanked";
}

// Copies of the records, in order.
QVector<MeshRecord> copiesOf(const MeshRecordRefs& records) {
    QVector<MeshRecord> copies;
    for (const MeshRecord* record : records) copies << *record;
    return copies;
}

QList<MeshEdit> pairwiseBody(const QVector<MeshRecord>& parts, const QVector<MeshRecord>& donor,
                             const RemapOptions& options) {
    // The two sides are filtered with different suffix lists here, whereas pairwiseWeapons uses
    // one list for both and passes true as the last argument.
    const QVector<MeshRecord> toInsert =
        copiesOf(getObjectsFiltered(parts, weaponSuffixes(options.blackJackMode), false));
    const QVector<MeshRecord> toReplace =
        copiesOf(getObjectsFiltered(donor, bodyDonorSuffixes(options.blackJackMode), false));
    PairwiseMap map;
    QStringList remapped;
    // Parts form the outer loop, so keys follow the order of the parts that pair. One part may
    // take several donors, and several parts may take the same donor. Parts sharing a name add the
    // same donors to one list again, which changes nothing because pairwiseEdits only asks whether
    // a name is in it.
    for (const MeshRecord& part : toInsert) {
        const std::optional<QString> searchName = afterFirstUnderscore(part.name);
        if (!searchName) continue;
        for (const MeshRecord& target : toReplace) {
            const std::optional<QString> otherName = afterFirstUnderscore(target.name);
            if (!otherName || !mapNameBody(*searchName, *otherName, options)) continue;
            map.listUnder(part.name) << target.name;
            remapped << target.name;
        }
    }
    // Pairing is recorded by name, so one paired donor keeps every donor of that name from being
    // blanked. Donors without an underscore were skipped above and therefore land here.
    QVector<MeshRecord> toBlank;
    for (const MeshRecord& target : toReplace)
        if (!remapped.contains(target.name)) toBlank << target;
    return pairwiseEdits(
        map, toInsert, toReplace, toBlank,
        [&](const MeshRecord& part, const MeshRecord& target) {
            // Both optionals hold a value here: pairwiseEdits asks only about pairs listed in the
            // map, and a name without an underscore never gets into it.
            return pairwiseBodyPairing(*afterFirstUnderscore(part.name), *afterFirstUnderscore(target.name), options);
        },
        [&](const MeshRecord& target) { return pairwiseBodyBlankReason(target, toInsert, options); });
}

QList<MeshEdit> pairwiseWeapons(const QVector<MeshRecord>& parts, const QVector<MeshRecord>& donor,
                                const QList<ManifestMap>& manifest, const RemapOptions& options) {
    const QStringList filter = weaponSuffixes(options.blackJackMode);
    const QVector<MeshRecord> toInsert = copiesOf(getObjectsFiltered(parts, filter, true));
    const QVector<MeshRecord> toReplace = copiesOf(getObjectsFiltered(donor, filter, true));
    PairwiseMap map;
    QHash<QString, Pairing> pairings;
    QStringList matched;
    for (const ManifestMap& entry : manifest) {
        // An entry without a prefab names no donor, so it is passed over before its empty name can
        // be compared with a component name.
        if (entry.prefab.isEmpty()) continue;
        const auto part = std::find_if(toInsert.begin(), toInsert.end(),
                                       [&](const MeshRecord& p) { return compName(p.name) == entry.container; });
        // The first donor that fits in either way is taken, so an alternative match early in the
        // list wins over an exact component name further on.
        const auto target = std::find_if(toReplace.begin(), toReplace.end(), [&](const MeshRecord& d) {
            return compName(d.name) == entry.prefab ||
                   altCompare(d.name, entry.prefab, entry.altMapId, options.blackJackMode);
        });
        // The first entry that finds both sides stands for a part name; later entries leading to
        // the same name are ignored. An entry that finds only one side records nothing, so it does
        // not protect its donor from blanking.
        if (part == toInsert.end() || target == toReplace.end() || map.keys.contains(part->name)) continue;
        map.listUnder(part->name) = QStringList{target->name};
        pairings[part->name] = {"weapon prefab " + entry.container +
                                    (compName(target->name) == entry.prefab ? "" : ", alternative name match"),
                                PairingStrength::WeaponPrefab};
        matched << target->name;
    }
    // Comes after the manifest so that an equal full name replaces the manifest's choice for that
    // part. The key keeps its place in the order, and the donor chosen earlier stays in `matched`,
    // so it is not blanked even though this part no longer replaces it.
    if (options.altWeaponMatches) {
        for (const MeshRecord& part : toInsert) {
            for (const MeshRecord& target : toReplace) {
                if (target.name != part.name) continue;
                map.listUnder(part.name) = QStringList{target.name};
                pairings[part.name] = {"same full name (Alternative Weapon Matches)", PairingStrength::SameName};
                matched << target.name;
            }
        }
    }
    QVector<MeshRecord> toBlank;
    // With the option off `toBlank` stays empty, and donors without a partner get no edit at all.
    if (options.blankUnmatchedWeapons)
        for (const MeshRecord& target : toReplace)
            if (!matched.contains(target.name)) toBlank << target;
    return pairwiseEdits(
        map, toInsert, toReplace, toBlank,
        [&](const MeshRecord& part, const MeshRecord&) { return pairings[part.name]; },
        [](const MeshRecord&) { return "no partner: blanked (Blank Unmatched Weapons)"; });
}

// One edit per path ID: an edit stands unless another edit of its path ID is
// stronger, or as strong and earlier.
QList<MeshEdit> pairwiseStrongest(const QList<MeshEdit>& edits) {
    QList<MeshEdit> kept;
    // Strength decides first and position second, so exactly one edit per path ID is left. With
    // strengths 1, 2, 2 on one ID, the edit at index 1 stands: it outranks index 0 and comes
    // before index 2. Survivors keep their order.
    for (int at = 0; at < edits.size(); ++at) {
        bool beaten = false;
        for (int other = 0; other < edits.size(); ++other)
            beaten = beaten || (edits[other].pathId == edits[at].pathId &&
                                (edits[other].strength > edits[at].strength ||
                                 (edits[other].strength == edits[at].strength && other < at)));
        if (!beaten) kept << edits[at];
    }
    return kept;
}

// Random mesh names from the pieces the rules look at: the body words and
// their variant parts, the suffix table's prefixes, the component-name
// rewrites, no underscore at all and the empty name. The small vocabulary
// makes duplicates and pairings frequent.
class NameMaker {
public:
    explicit NameMaker(unsigned seed) : m_random(seed) {}

    QString name() {
        if (chance(20)) return QString();
        if (chance(20)) return pick(m_words);
        QString name = pick({"old", "new", "x", ""});
        // One to three words follow the opening piece, as in "old_left_arm", and half of these
        // names then get a table prefix with a digit from 0 to 2. An empty opening piece gives
        // names such as "_head", whose first underscore is at position 0.
        const int segments = 1 + below(3);
        for (int i = 0; i < segments; ++i) name += '_' + pick(m_words);
        if (chance(2)) name += '_' + m_suffixes[below(m_suffixes.size())] + QString::number(below(3));
        return name;
    }
    QString word() { return pick(m_words); }
    bool chance(int oneIn) { return below(oneIn) == 0; }
    // Gives 0 to n - 1, so n must be at least 1; randomManifest checks for empty lists before it
    // calls this.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

private:
    QString pick(const QStringList& from) { return from[below(from.size())]; }

    std::mt19937 m_random;
    QStringList m_words{
        "head",    "centre", "center", "torso", "left", "arm", "dmg", "explode",          "forearm",
        "missile", "lrm",    "srm",    "gun",   "ah1",  "bh1", "eh1", "centre_torso_dmg", "left_arm_explode"};
    // Read from the MeshSuffixes table itself, so an entry added there reaches the random names
    // without a change here.
    QStringList m_suffixes = [] {
        QStringList prefixes;
        for (const MeshSuffix& suffix : MeshSuffixes) prefixes << suffix.prefix;
        return prefixes;
    }();
};

// Records of random names whose path IDs repeat now and then.
QVector<MeshRecord> randomMeshes(NameMaker& maker, int count, qint64 firstId) {
    QVector<MeshRecord> records;
    for (int i = 0; i < count; ++i) {
        // About one record in eight takes firstId in place of its own number, so several records
        // can share that ID. With firstId 1000, the record at index 3 gets 1003 or, now and then,
        // 1000.
        MeshRecord record = mesh(maker.name(), maker.chance(8) ? firstId : firstId + i);
        record.bytes += QByteArray::number(i);
        records << record;
    }
    return records;
}

// Manifest maps whose names come from the meshes' component names, so that
// entries pair, miss and repeat.
QList<ManifestMap> randomManifest(NameMaker& maker, const QVector<MeshRecord>& parts,
                                  const QVector<MeshRecord>& donor) {
    const auto componentOf = [&](const QVector<MeshRecord>& records) {
        // The emptiness test comes first, so `below` is not called with 0. Otherwise one name in
        // six is a plain word that may fit no mesh.
        return records.isEmpty() || maker.chance(6) ? maker.word()
                                                    : compName(records[maker.below(records.size())].name);
    };
    QList<ManifestMap> maps;
    for (int i = maker.below(12); i > 0; --i)
        maps << ManifestMap{.container = componentOf(parts),
                            .prefab = maker.chance(8) ? QString() : componentOf(donor),
                            .altMapId = donor.isEmpty() ? QString() : donor[maker.below(donor.size())].name};
    return maps;
}

QList<ManifestItem> itemsOf(const QList<ManifestMap>& maps) {
    QList<ManifestItem> items;
    // The lambda captures a copy of the map, so an item does not depend on the list it was made
    // from.
    for (const ManifestMap& map : maps) items << ManifestItem{map.container, [map] { return map; }};
    return items;
}

// Leaves out strength and bytes. The test compares these lines first, for a readable difference,
// and then each step's whole edits, which catches what the text omits.
QStringList described(const QList<MeshEdit>& edits) {
    QStringList out;
    for (const MeshEdit& edit : edits)
        out << edit.donorName + " (" + QString::number(edit.pathId) + ") -> " + edit.newName() + ": " + edit.reason;
    return out;
}

}  // namespace

TEST(RulesAgainstPairwise, SameEditsInSameOrderOnRandomInputs) {
    const BlankSource blank = blankFromFile(blankData);
    for (unsigned seed = 1; seed <= 400; ++seed) {
        NameMaker maker(seed);
        const QVector<MeshRecord> parts = randomMeshes(maker, maker.below(30), 1);
        const QVector<MeshRecord> donor = randomMeshes(maker, maker.below(30), 1000);
        const QList<ManifestMap> manifest = randomManifest(maker, parts, donor);
        for (int flags = 0; flags < 8; ++flags) {
            // Each of the first two bits drives one body option and one weapon option, so eight
            // rounds cover both settings of all five. Flags 5 is binary 101: `a` and `hbs` are on,
            // `b` is off.
            const bool a = flags & 1, b = flags & 2, hbs = flags & 4;
            RecordingLog log;
            const RemapOptions options{.blankExplodes = b,
                                       .altWeaponMatches = a,
                                       .baseDmgParts = a,
                                       .blackJackMode = hbs,
                                       .blankUnmatchedWeapons = b};
            const QList<MeshEdit> bodyEdits = matchBody(parts, donor, blank, options, log);
            ASSERT_EQ(described(bodyEdits), described(pairwiseBody(parts, donor, options)))
                << "seed " << seed << ", flags " << flags;
            ASSERT_EQ(bodyEdits, pairwiseBody(parts, donor, options)) << "seed " << seed << ", flags " << flags;
            const QList<MeshEdit> weaponEdits = matchWeapons(parts, donor, itemsOf(manifest), blank, options, log);
            ASSERT_EQ(described(weaponEdits), described(pairwiseWeapons(parts, donor, manifest, options)))
                << "seed " << seed << ", flags " << flags;
            ASSERT_EQ(weaponEdits, pairwiseWeapons(parts, donor, manifest, options))
                << "seed " << seed << ", flags " << flags;
            // Body edits go before weapon edits in the expected list because position breaks ties:
            // on equal strength the body edit must stand.
            QList<MeshEdit> merged;
            runRemapSteps(merged, parts, donor, itemsOf(manifest), blank, options, log);
            ASSERT_EQ(described(merged), described(pairwiseStrongest(bodyEdits + weaponEdits)))
                << "seed " << seed << ", flags " << flags;
        }
    }
}

TEST(RulesAgainstPairwise, StrongestEditPerObjectStandsAndEachDroppedOneIsLogged) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        NameMaker maker(seed);
        QList<MeshEdit> list;
        QList<MeshEdit> more;
        for (MeshRecord& record : randomMeshes(maker, maker.below(20), 1)) {
            // The cast covers the values from 0 up to and including SameName. Each edit then goes
            // to either list at random, so shared path IDs occur within a list as well as across
            // the two.
            const auto strength = PairingStrength(maker.below(int(PairingStrength::SameName) + 1));
            (maker.chance(2) ? list : more) << MeshEdit{
                .donorName = record.name, .pathId = record.pathId, .reason = record.name, .strength = strength};
        }
        // Worked out before the call below, which changes `list`. Putting `list` in front means
        // its edits win ties against those of `more`.
        const QList<MeshEdit> expected = pairwiseStrongest(list + more);
        // What does not survive was dropped: 5 and 4 edits with 7 different path IDs leave 7 and
        // drop 2. The returned list and the log must both have that size.
        const qsizetype expectedDropped = list.size() + more.size() - expected.size();
        RecordingLog log;
        EXPECT_EQ(appendStrongestEditPerObject(list, more, log).size(), expectedDropped) << "seed " << seed;
        EXPECT_EQ(list, expected) << "seed " << seed;
        EXPECT_EQ(qsizetype(log.records.size()), expectedDropped) << "seed " << seed;
    }
}
