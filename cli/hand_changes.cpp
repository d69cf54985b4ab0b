/*
 * Reads the hand changes off the command line and applies them to a load's edits. handChanges
 * rebuilds the order in which the two options were mixed; makeHandChanges then works through that
 * list on a copy of the edits, so each change sees the result of those before it. For each change,
 * editsOf finds the positions to alter or raises the error that explains why there are none. The
 * caller's list is replaced only after the last change has succeeded.
 */
#include "cli/hand_changes.hpp"

#include <QSet>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "remap/remap_log.h"

namespace cli {
namespace {

// Up to this many names are all listed; of more, only the closest few.
constexpr qsizetype AllNamesUpTo = 10;
constexpr qsizetype ClosestFew = 5;

// How many single-letter changes turn one name into the other, letter case
// aside.
int editDistance(const QString& from, const QString& to) {
    // Keeps a single row of the edit-distance table: before round i, row[j] is the distance from
    // the first i - 1 letters of a to the first j letters of b. The diagonal variable saves the
    // value that the previous step overwrote. For "ab" and "b" the row goes from 0 1 to 1 1 to 2
    // 1, and its last entry gives the distance 1.
    const QString a = from.toCaseFolded(), b = to.toCaseFolded();
    std::vector<int> row(std::size_t(b.size()) + 1);
    std::iota(row.begin(), row.end(), 0);
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            row[std::size_t(j)] =
                std::min({above + 1, row[std::size_t(j) - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

QString quotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names) quoted << QStringLiteral("'%1'").arg(name);
    return quoted.join(QStringLiteral(", "));
}

// "the <what> are 'a', 'b'", or for many names "the closest of the 40 <what>
// are …" with the few nearest `given`.
QString namesToChooseFrom(const QString& given, const QStringList& names, const QString& what) {
    if (names.isEmpty()) return QStringLiteral("there are no %1").arg(what);
    // Ten names are listed in full, while eleven are cut to the five closest.
    if (names.size() <= AllNamesUpTo) return QStringLiteral("the %1 are %2").arg(what, quotedList(names));
    QStringList closest = names;
    // The sort is stable, so names at equal distance stay in the order of the list.
    std::stable_sort(closest.begin(), closest.end(), [&given](const QString& left, const QString& right) {
        return editDistance(given, left) < editDistance(given, right);
    });
    closest = closest.mid(0, ClosestFew);
    // All three texts go into one arg call, which fills the places in a single pass; a mesh name
    // that itself contains "%1" is therefore not filled in again.
    return QStringLiteral("the closest of the %1 %2 are %3")
        .arg(QString::number(names.size()), what, quotedList(closest));
}

// The positions of the edits that replace donor meshes named `donorName`;
// UsageError naming the donor meshes of the edits when there are none.
QList<int> editsOf(const HandChange& change, const EditList& editList, const LeftOutMeshes& leftOut) {
    QList<int> positions;
    QStringList donorNames;
    for (int at = 0; at < editList.edits.size(); ++at) {
        const QString& name = editList.edits[at].donorName;
        // The match is exact, letter case included, although the suggestions ignore case.
        // Positions are collected in ascending order, which the removal in makeHandChanges relies
        // on.
        if (name == change.donorName) positions << at;
        if (!donorNames.contains(name)) donorNames << name;
    }
    if (!positions.isEmpty()) return positions;
    // A donor mesh that the load left untouched gets its own message with the recorded reason,
    // since a list of similar names would not explain it.
    const auto untouched = std::ranges::find(leftOut.donorUntouched, change.donorName, &LeftOutMesh::name);
    if (untouched != leftOut.donorUntouched.end())
        throw UsageError(QStringLiteral("%1: the donor mesh '%2' is in no edit (%3); only a donor mesh of an edit "
                                        "can be paired by hand or removed")
                             .arg(change.given, change.donorName, untouched->reason)
                             .toStdString());
    throw UsageError(QStringLiteral("%1: no edit replaces a donor mesh named '%2'; %3")
                         .arg(change.given, change.donorName,
                              namesToChooseFrom(change.donorName, donorNames, QStringLiteral("donor meshes of edits")))
                         .toStdString());
}

// UsageError naming the parts meshes when the parts bundle has none named
// `partsName`.
void checkPartsName(const HandChange& change, const QString& partsName, const HandPairing& pairing) {
    const QStringList partsNames = pairing.partsNames();
    if (partsNames.contains(partsName)) return;
    throw UsageError(QStringLiteral("%1: the parts bundle has no mesh named '%2' ('%3' blanks the donor mesh); %4")
                         .arg(change.given, partsName, BlankChoice,
                              namesToChooseFrom(partsName, partsNames, QStringLiteral("parts meshes")))
                         .toStdString());
}

// The path ID tells apart donor meshes that share a name.
QString donorText(const MeshEdit& edit) {
    return QStringLiteral("donor mesh '%1' (path ID %2)").arg(edit.donorName, QString::number(edit.pathId));
}

}  // namespace

QList<QCommandLineOption> handChangeOptions() {
    return {
        {"pair",
         QStringLiteral("After the load, replace DONOR_MESH by the parts mesh PARTS_MESH, as choosing it in the "
                        "window's New Asset list does (reason \"%1\"); PARTS_MESH '%2' blanks the donor mesh (\"%3\"). "
                        "DONOR_MESH must be the donor mesh of an edit; when several edits have that name, all of them "
                        "change. Repeatable; --pair and --remove are made in the order given.")
             .arg(PairedByHandReason, BlankChoice, BlankedByHandReason),
         "DONOR_MESH=PARTS_MESH"},
        {"remove",
         "After the load, take the edits of DONOR_MESH out, as Delete does in the window's table: the donor mesh "
         "keeps its data. Repeatable.",
         "DONOR_MESH"},
    };
}

QList<HandChange> handChanges(const QCommandLineParser& parser) {
    const QStringList pairs = parser.values("pair"), removals = parser.values("remove");
    qsizetype nextPair = 0, nextRemoval = 0;
    QList<HandChange> changes;
    // The parser lists an option's name once per use, in the order found, but keeps the values
    // apart for each option. One counter per option joins them again: for --pair A=x --remove B
    // --pair C=y the loop takes pairs[0], removals[0] and pairs[1].
    for (const QString& option : parser.optionNames()) {
        if (option == "remove") {
            const QString& donorName = removals[nextRemoval++];
            changes.append({donorName, std::nullopt, QStringLiteral("--remove '%1'").arg(donorName)});
        } else if (option == "pair") {
            const QString& pair = pairs[nextPair++];
            const QString given = QStringLiteral("--pair '%1'").arg(pair);
            const qsizetype equals = pair.indexOf('=');
            // Refuses a missing '=' (position -1), an empty donor name and an empty parts name.
            // The first '=' splits the text, so "A=b=c" pairs donor A with parts mesh "b=c", and a
            // donor name containing '=' cannot be given.
            if (equals <= 0 || equals == pair.size() - 1)
                throw UsageError(
                    (given + ": give DONOR_MESH=PARTS_MESH (or DONOR_MESH=" + BlankChoice + ")").toStdString());
            changes.append({pair.left(equals), pair.mid(equals + 1), given});
        }
    }
    return changes;
}

void makeHandChanges(const QList<HandChange>& changes, const HandPairing& pairing, const LeftOutMeshes& leftOut,
                     EditList& editList, RemapLog& log) {
    // Every change goes into this copy, so an exception from any of them leaves the caller's list
    // untouched.
    EditList changed = editList;
    for (const HandChange& change : changes) {
        // Looks in the changed copy, not the original: once --remove has taken out a mesh's edits,
        // a later --pair of the same mesh finds none and fails.
        const QList<int> positions = editsOf(change, changed, leftOut);
        if (!change.replacement) {
            // Goes from the last position to the first, because removing an entry shifts those
            // after it. With positions 2 and 5, taking out 5 first leaves 2 valid. The log line
            // comes before the removal since it reads the entry.
            for (auto at = positions.crbegin(); at != positions.crend(); ++at) {
                log.info(QStringLiteral("%1: took out the edit of %2, which was replaced by %3")
                             .arg(change.given, donorText(changed.edits[*at]), changed.edits[*at].newName()));
                changed.edits.removeAt(*at);
            }
            continue;
        }
        // The blank choice is tested before the parts names, so it wins over a parts mesh of the
        // same name.
        const bool blank = *change.replacement == BlankChoice;
        if (!blank) checkPartsName(change, *change.replacement, pairing);
        for (const int at : positions) {
            MeshEdit& edit = changed.edits[at];
            // The edit is replaced in place, which keeps the remaining positions valid; the log
            // line after it shows the new name and reason.
            edit = blank ? pairing.blanked(edit) : pairing.paired(edit, *change.replacement, log);
            log.info(QStringLiteral("%1: %2 now replaced by %3 (%4)")
                         .arg(change.given, donorText(edit), edit.newName(), edit.reason));
        }
    }
    editList = std::move(changed);
}

}  // namespace cli
