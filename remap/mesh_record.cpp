#include "remap/mesh_record.h"

QString MeshRecord::toString() const {
    // One arg() call, so that a "%2" inside the name is not taken for a placeholder.
    return QStringLiteral("Name: %1, Size: %2, tId: %3")
        .arg(name, QString::number(bytes.size()), QString::number(typeId));
}
