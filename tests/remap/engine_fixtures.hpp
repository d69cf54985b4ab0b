// What the engine tests share: a log sink that records what the engine
// writes, bundle files written into a temporary directory, inventories read
// from bytes in memory, and the records of a log file read back as (level,
// message).
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "fixtures/mech_bundle.hpp"
#include "remap/inventory.h"
#include "remap/remap_log.h"

namespace engine_tests {

struct LogRecord {
    QString level;
    QString message;
    bool operator==(const LogRecord&) const = default;
};
void PrintTo(const LogRecord& record, std::ostream* out);

// Keeps every record as the log file would show it: the level name and the
// message; a failure report as its heading and its description, one record
// per line, the last one empty. Like the program's log, DEBUG records are
// kept only after enableDebug.
class RecordingLog final : public RemapLog {
public:
    std::vector<LogRecord> records;
    void enableDebug() { m_debug = true; }

protected:
    void record(QtMsgType level, const QString& message, const std::source_location& where) override;
    void recordFailure(const QString& heading, const std::exception& failure,
                       const std::source_location& where) override;

private:
    bool m_debug = false;
};

// The lines of a log file as written, without their line ends; none when
// the file cannot be read.
QStringList logLines(const QString& path);
// The records of a log file: the level name and the text after the
// record's position column.
std::vector<LogRecord> readLog(const QString& path);

// Writes bytes to a file of `dir` and gives its path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const cairn::Bytes& bytes);

// The inventory of the meshes of a bundle given as bytes.
std::shared_ptr<const Inventory> inventoryOf(const cairn::Bytes& bundle, InventoryOptions options = {});

// The bundle of `mech` with its objects changed by `edit` first (records
// re-encoded with their trees); stored blocks.
cairn::Bytes editedBundle(const fixtures::MechBundle& mech,
                          const std::function<void(std::vector<fixtures::BuiltObject>&)>& edit);

// The object of `objects` with that type ID (the first one).
fixtures::BuiltObject& objectOfType(std::vector<fixtures::BuiltObject>& objects, std::int32_t typeId);

// A mesh record whose bytes are its name.
MeshRecord mesh(const QString& name, qint64 pathId);
// Mesh records of those names, with path IDs counting up from firstId.
QVector<MeshRecord> meshes(std::initializer_list<const char*> names, qint64 firstId);

// The names of records, in order.
QStringList namesOf(const QVector<MeshRecord>& records);
QStringList namesOf(const MeshRecordRefs& records);
// Pointers to each record, in order.
MeshRecordRefs refsTo(const QVector<MeshRecord>& records);

}  // namespace engine_tests
