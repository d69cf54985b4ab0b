/*
 * Helpers for tests that capture log output, read log files back and build bundles and mesh
 * records in memory. Logged messages and parsed log files both end up as LogRecord values, so a
 * test can compare either against the same expectations. Bundles are edited as object records,
 * written back to bytes and can then be loaded through a memory stream without touching the disk.
 */
#include "engine_fixtures.hpp"

#include <QFile>
#include <QRegularExpression>

#include <map>
#include <stdexcept>

#include "cairn/errors.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/object_writer.hpp"

namespace engine_tests {

// GoogleTest finds this by argument-dependent lookup and prints the level and message in a failed
// assertion.
void PrintTo(const LogRecord& record, std::ostream* out) {
    *out << record.level.toStdString() << ' ' << record.message.toStdString();
}

void RecordingLog::record(QtMsgType level, const QString& message, const std::source_location&) {
    static const std::map<QtMsgType, QString> names{
        {QtDebugMsg, "DEBUG"}, {QtInfoMsg, "INFO"}, {QtWarningMsg, "WARNING"}, {QtCriticalMsg, "CRITICAL"}};
    // A level absent from the map, such as QtFatalMsg, makes at() throw std::out_of_range.
    if (level != QtDebugMsg || m_debug) records.push_back({names.at(level), message});
}

void RecordingLog::recordFailure(const QString& heading, const std::exception& failure,
                                 const std::source_location& where) {
    record(QtCriticalMsg, heading, where);
    // Each line of the description becomes its own record, so a two-line failure adds three
    // records with its heading.
    for (const QString& line : QString::fromStdString(cairn::describe_failure(failure)).split('\n'))
        record(QtCriticalMsg, line, where);
}

QStringList logLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Text ending in a newline splits into one extra empty string: "a\nb\n" gives "a", "b", "". An
    // empty file thus yields no lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

std::vector<LogRecord> readLog(const QString& path) {
    // "LEVEL      (unit:function:line) message"
    static const QRegularExpression layout(QStringLiteral("^(\\S+)\\s+\\([^)]*\\) (.*)$"));
    std::vector<LogRecord> records;
    for (const QString& line : logLines(path)) {
        const QRegularExpressionMatch match = layout.match(line);
        // A message that spans several lines in the file fails here, since its later lines lack
        // the level and location.
        if (!match.hasMatch()) throw std::runtime_error("not a log record: " + line.toStdString());
        records.push_back({match.captured(1), match.captured(2)});
    }
    return records;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const cairn::Bytes& bytes) {
    const QString path = dir.filePath(name);
    fixtures::write_file(path.toStdString(), bytes);
    return path;
}

std::shared_ptr<const Inventory> inventoryOf(const cairn::Bytes& bundle, InventoryOptions options) {
    return Inventory::load(std::make_shared<cairn::MemoryStream>(bundle, "/nonexistent-test-dir/mech.bundle"),
                           std::move(options));
}

cairn::Bytes editedBundle(const fixtures::MechBundle& mech,
                          const std::function<void(std::vector<fixtures::BuiltObject>&)>& edit) {
    std::vector<fixtures::BuiltObject> objects = mech.objects();
    edit(objects);
    fixtures::SerializedFile file = mech.serialized_file();
    // Data is matched to the file's objects by index, so `edit` must neither add nor reorder
    // objects; only changes to records reach the bundle.
    for (std::size_t i = 0; i < objects.size(); ++i)
        file.objects[i].data = fixtures::write_object(*objects[i].tree, objects[i].record);
    return fixtures::UnityFS::of({{mech.asset_name, file.build()}}).bytes();
}

// Returns the first match, as a reference that lasts only until the vector reallocates.
fixtures::BuiltObject& objectOfType(std::vector<fixtures::BuiltObject>& objects, std::int32_t typeId) {
    for (auto& object : objects)
        if (object.type_id == typeId) return object;
    throw std::invalid_argument("no object of type " + std::to_string(typeId));
}

MeshRecord mesh(const QString& name, qint64 pathId) {
    return {.name = name, .pathId = pathId, .typeId = 43, .assetFile = "CAB-test", .bytes = name.toUtf8()};
}

// Path ids count up from `firstId`: two names with 10 get 10 and 11.
QVector<MeshRecord> meshes(std::initializer_list<const char*> names, qint64 firstId) {
    QVector<MeshRecord> records;
    qint64 pathId = firstId;
    for (const char* name : names) records << mesh(name, pathId++);
    return records;
}

QStringList namesOf(const QVector<MeshRecord>& records) {
    QStringList names;
    for (const MeshRecord& record : records) names << record.name;
    return names;
}

QStringList namesOf(const MeshRecordRefs& records) {
    QStringList names;
    for (const MeshRecord* record : records) names << record->name;
    return names;
}

// The pointers refer into `records`, which must outlive them and stay unmodified.
MeshRecordRefs refsTo(const QVector<MeshRecord>& records) {
    MeshRecordRefs refs;
    for (const MeshRecord& record : records) refs << &record;
    return refs;
}

}  // namespace engine_tests
