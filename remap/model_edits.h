// The edits whose parts mesh comes from a model file: a model's mesh has no
// serialized bytes of its own, so each edit's bytes are the model's geometry
// encoded as the donor mesh it replaces is stored (that mesh's engine
// release, type tree and vertex layout). The rules and pairing by hand make
// these edits as they make any other; this gives them their bytes.
#pragma once

#include <QList>

#include "remap/edit_list.h"

class Inventory;

// What a model's edit adds to the reason the rules or the hand gave it
// ("name match" becomes "name match, from model").
inline const QString FromModelReason = QStringLiteral(", from model");
inline const QString RefusedReason = QStringLiteral(": refused");

// Encodes the edit when its parts mesh is one of a model in `parts`; any
// other edit stays as it is. The encoder's notes become the edit's
// warnings; an edit the encoder refuses, or whose model skin names bones
// the donor mesh lacks, is marked refused (see MeshEdit::refused) with why
// as its first warning. Gives whether the parts mesh is a model's.
bool encodeModelEdit(MeshEdit& edit, const Inventory& parts, const Inventory& donor);
// encodeModelEdit for each edit.
void encodeModelEdits(QList<MeshEdit>& edits, const Inventory& parts, const Inventory& donor);
