// What the engine tests share: bundle files written into a temporary
// directory, and the records of a log file read back as (level, message).
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <vector>

#include "remap/inventory.h"
#include "fixtures/mech_bundle.hpp"

namespace engine_tests {

struct LogRecord {
    QString level;
    QString message;
    bool operator==(const LogRecord&) const = default;
};
void PrintTo(const LogRecord& record, std::ostream* out);

// The records of a log file: the level name and the text after the
// record's position column.
std::vector<LogRecord> readLog(const QString& path);

// Writes bytes to a file of `dir` and gives its path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const cairn::Bytes& bytes);

// The bundle of `mech` with its objects changed by `edit` first (records
// re-encoded with their trees); stored blocks.
cairn::Bytes editedBundle(const fixtures::MechBundle& mech,
                          const std::function<void(std::vector<fixtures::BuiltObject>&)>& edit);

// The object of `objects` with that type ID (the first one).
fixtures::BuiltObject& objectOfType(std::vector<fixtures::BuiltObject>& objects, std::int32_t typeId);

// The names of records, in order.
QStringList namesOf(const QList<ObjectData>& records);

}  // namespace engine_tests
