// Changing the load's edits by hand from the command line: remap's --pair
// and --remove make the changes that the window's New Asset list and its
// Delete make, through the same functions (so the edits, their reasons and
// the package's bytes are the same), in the order they were given.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <optional>

#include "remap/edit_list.h"
#include "remap/hand_pairing.h"
#include "remap/left_out.h"

class RemapLog;

namespace cli {

// What `--pair DONOR=blank` puts in place of the donor mesh.
inline const QString BlankChoice = QStringLiteral("blank");

// One --pair or --remove.
struct HandChange {
    // The donor mesh whose edits change.
    QString donorName;
    // The parts mesh's name or BlankChoice for --pair; none for --remove.
    std::optional<QString> replacement;
    // The option as the user gave it ("--pair 'MLRS2=warrior_body'"), for
    // messages.
    QString given;
};

// The options --pair and --remove, for the remap command's parser.
QList<QCommandLineOption> handChangeOptions();

// Every --pair and --remove of `parser`, in the order given. UsageError for
// a --pair that is not DONOR_MESH=PARTS_MESH.
QList<HandChange> handChanges(const QCommandLineParser& parser);

// Makes the changes in `editList`, one after the other; a donor name that
// several edits bear changes all of them. `leftOut` is what the load left
// out, to say why a donor mesh in no edit cannot be changed. UsageError,
// before anything is changed, for a donor mesh that no edit replaces or a
// parts mesh the parts bundle lacks, naming the meshes there are; a blank
// that cannot be generated fails as the generator does.
void makeHandChanges(const QList<HandChange>& changes, const HandPairing& pairing, const LeftOutMeshes& leftOut,
                     EditList& editList, RemapLog& log);

}  // namespace cli
