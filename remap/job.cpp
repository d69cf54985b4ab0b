/*
 * Turns a Job into JSON text and back, and loads and saves that text as a file. One table,
 * jobFields, pairs each top-level key with a writer and a reader; writeJob walks it to build the
 * document, and jobFromText walks it again to fill a default Job. Both directions share a JobPaths
 * made from the job file's own path, so that paths below its folder can move along with it.
 * readJob first runs the file through readJobFile, which bounds its size, and then hands the bytes
 * to jobFromText. The readers report a bad value through malformed with the field's full name, and
 * jobFromText puts the file's name in front.
 */
#include "remap/job.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <string>

#include "cairn/errors.hpp"
#include "cairn/safe_file.hpp"
#include "remap/load_options.h"
#include "remap/local_path.h"

using json = nlohmann::ordered_json;

namespace {

// A job file larger than this is no job: reading it would only take memory.
constexpr qint64 MaxJobFileSize = qint64(64) << 20;

// Turns paths into the file's text and back, against the job file's folder.
class JobPaths {
public:
    // The folder is made absolute here, once; a relative job path is taken from the working
    // directory at this moment.
    explicit JobPaths(const QString& jobFile) : m_folder(QFileInfo(jobFile).absoluteDir()) {}

    // `path` relative to the folder when it lies in it or below, else
    // absolute; always with "/" between names. Empty stays empty.
    QString stored(const QString& path) const {
        if (path.isEmpty()) return path;
        // A relative path counts from the working directory here, not from the job's folder as in
        // resolved. Cleaning removes "." and ".." first, since the prefix test below compares
        // plain text.
        const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        const QString folder = QDir::cleanPath(m_folder.absolutePath());
        // The closing "/" keeps a sibling folder from matching: with the folder "/mods/atlas",
        // "/mods/atlas/in/a.bundle" is stored as "in/a.bundle", while "/mods/atlas2/a.bundle"
        // stays absolute. A root folder already ends in "/" and must not get a second one.
        const QString prefix = folder.endsWith('/') ? folder : folder + '/';
        if (absolute.startsWith(prefix)) return absolute.mid(prefix.size());
        return absolute;
    }
    // A stored path as the file system takes it: a relative one from the
    // folder. Empty stays empty.
    QString resolved(const QString& stored) const {
        // An empty path means "none" in a job; joined to the folder it would turn into the folder
        // itself.
        if (stored.isEmpty()) return stored;
        // absoluteFilePath returns an absolute path as it is, so both forms that stored writes can
        // go through this one call.
        return QDir::cleanPath(m_folder.absoluteFilePath(QDir::fromNativeSeparators(stored)));
    }

private:
    QDir m_folder;
};

// Since this never returns, callers may use the checked value right after the call without a
// branch of their own.
[[noreturn]] void malformed(const std::string& field, const std::string& why) {
    throw cairn::FormatError("the job's field '" + field + "' " + why);
}

// The member `key` of `object` (a JSON object), or null when it has none.
const json* member(const json& object, const char* key) {
    // The pointer returned points into `object`, so it holds only while that document lives
    // unchanged.
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

QString textOf(const json& value, const std::string& field) {
    // The type is checked before get, because the library would otherwise throw its own exception
    // type, which jobFromText does not catch.
    if (!value.is_string()) malformed(field, "must be text");
    return QString::fromStdString(value.get<std::string>());
}

// Text, or an absent value for JSON null.
std::optional<QString> optionalTextOf(const json& value, const std::string& field) {
    if (value.is_null()) return std::nullopt;
    return textOf(value, field);
}

// The counterpart of optionalTextOf: an empty text is written as "" and only an absent one as
// null, so the two stay distinct after reading.
json jsonOf(const std::optional<QString>& text) { return text ? json(text->toStdString()) : json(nullptr); }

// Path IDs are written as text: JSON readers in JavaScript round integers
// above 2^53, and the engine's path IDs are often that large.
json pathIdJson(qint64 pathId) { return std::to_string(pathId); }

qint64 pathIdOf(const json& value, const std::string& field) {
    // A plain JSON number is accepted besides the text that pathIdJson writes.
    if (value.is_number_integer()) return value.get<qint64>();
    bool ok = false;
    // Text must be a whole decimal number that fits in 64 bits; empty text, "12a" or a larger
    // number leaves ok false. Other JSON types, null among them, are already refused by textOf.
    const qint64 pathId = textOf(value, field).toLongLong(&ok);
    if (!ok) malformed(field, "must be a path ID (a whole number), not " + value.dump());
    return pathId;
}

// The members of `object` under `key`; none when it lacks the key. A
// reader of a job without a field keeps that field's default.
void readMembers(const json& object, const std::string& key,
                 const std::function<void(const json& value, const std::string& field)>& read) {
    if (!object.is_object()) malformed(key, "must be an object");
    // Readers get the full name, such as "inputs.parts", which serves both to tell the members
    // apart and to name them in an error.
    for (const auto& [name, value] : object.items()) read(value, key + "." + name);
}

// Gives back the value it was given, so that the check can stand inside another call's arguments.
const json& objectOf(const json& value, const std::string& field) {
    if (!value.is_object()) malformed(field, "must be an object");
    return value;
}

const json& listOf(const json& value, const std::string& field) {
    if (!value.is_array()) malformed(field, "must be a list");
    return value;
}

QString requiredText(const json& object, const char* key, const std::string& field) {
    const json* value = member(object, key);
    // A missing key is reported against the enclosing object, while one that is present with the
    // wrong type, null included, is reported by textOf under its own name.
    if (!value) malformed(field, std::string("lacks '") + key + "'");
    return textOf(*value, field + "." + key);
}

// A rename of the outputs, or none for JSON null; malformed for names that
// cannot name a bundle.
std::optional<cairn::BundleRename> renameOf(const json& value, const std::string& field) {
    if (value.is_null()) return std::nullopt;
    // Braced initialisers are evaluated left to right, so objectOf has refused a non-object before
    // the second requiredText looks into the value.
    const cairn::BundleRename rename{requiredText(objectOf(value, field), "old", field).toStdString(),
                                     requiredText(value, "new", field).toStdString()};
    // The refusal is thrown again through malformed so that it names the field; both are
    // FormatError, so callers see one kind of failure.
    try {
        cairn::check_rename(rename);
    } catch (const cairn::FormatError& refused) {
        malformed(field, std::string("cannot rename the bundle: ") + refused.what());
    }
    return rename;
}

// handChangeJson indexes this table by the kind's number, so the rows must stand in the order of
// JobHandChange::Kind. A new kind needs its row at the same position and a larger array size.
constexpr std::array<std::pair<JobHandChange::Kind, const char*>, 3> ChangeNames{{
    {JobHandChange::Paired, "paired"},
    {JobHandChange::Blanked, "blanked"},
    {JobHandChange::Removed, "removed"},
}};

json handChangeJson(const JobHandChange& change) {
    json entry{{"change", ChangeNames[change.kind].second},
               {"donor", change.donorName.toStdString()},
               {"pathId", pathIdJson(change.pathIdHint)},
               {"loadedWith", jsonOf(change.loadedWith)}};
    // "parts" is written for a pairing alone, and handChangeOf requires it for a pairing alone;
    // the two conditions must stay the same.
    if (change.kind == JobHandChange::Paired) entry["parts"] = change.partsName.toStdString();
    return entry;
}

JobHandChange handChangeOf(const json& value, const std::string& field) {
    objectOf(value, field);
    JobHandChange change;
    const QString kind = requiredText(value, "change", field);
    // The projection makes a std::string of each name, so that the characters are compared and not
    // the pointers.
    const auto named =
        std::ranges::find(ChangeNames, kind.toStdString(), [](const auto& entry) { return std::string(entry.second); });
    if (named == ChangeNames.end())
        malformed(field + ".change", "must be 'paired', 'blanked' or 'removed', not '" + kind.toStdString() + "'");
    change.kind = named->first;
    change.donorName = requiredText(value, "donor", field);
    // Without "pathId" the hint stays 0; the donor's name is what a change cannot do without.
    if (const json* pathId = member(value, "pathId")) change.pathIdHint = pathIdOf(*pathId, field + ".pathId");
    if (change.kind == JobHandChange::Paired) change.partsName = requiredText(value, "parts", field);
    // A missing "loadedWith" and a null one read the same: the load gave the donor mesh the blank.
    if (const json* loaded = member(value, "loadedWith"))
        change.loadedWith = optionalTextOf(*loaded, field + ".loadedWith");
    return change;
}

json editJson(const JobEdit& edit) {
    return {{"donor", edit.donorName.toStdString()},
            {"pathId", pathIdJson(edit.pathId)},
            {"parts", jsonOf(edit.partsName)},
            {"donorSha256", edit.donorSha256.toStdString()}};
}

// Only "donor" is required. An entry with nothing else reads as a blank with path ID 0 and an
// empty hash.
JobEdit editOf(const json& value, const std::string& field) {
    objectOf(value, field);
    JobEdit edit;
    edit.donorName = requiredText(value, "donor", field);
    if (const json* pathId = member(value, "pathId")) edit.pathId = pathIdOf(*pathId, field + ".pathId");
    if (const json* parts = member(value, "parts")) edit.partsName = optionalTextOf(*parts, field + ".parts");
    if (const json* sha = member(value, "donorSha256")) edit.donorSha256 = textOf(*sha, field + ".donorSha256");
    return edit;
}

// Items keep their order, and an empty list is written as [] rather than null.
template <typename Item>
json listJson(const QList<Item>& items, json (*itemJson)(const Item&)) {
    json list = json::array();
    for (const Item& item : items) list.push_back(itemJson(item));
    return list;
}

template <typename Item>
QList<Item> listOf(const json& value, const std::string& field, Item (*itemOf)(const json&, const std::string&)) {
    QList<Item> items;
    // The two-argument listOf in the condition checks the type before the first value[at], so a
    // value that is no list is refused even though no item is read. The index goes into the field
    // name: a third edit without a donor gives "the job's field 'edits[2]' lacks 'donor'".
    for (std::size_t at = 0; at < listOf(value, field).size(); ++at)
        items.append(itemOf(value[at], field + "[" + std::to_string(at) + "]"));
    return items;
}

// One top-level field of the job file: its key, how it is written and how
// it is read. A reader of a file without the key leaves the job's default.
struct JobField {
    const char* key;
    // Returns the whole value for the key; the job file's paths are passed for the rows that hold
    // paths.
    std::function<json(const Job&, const JobPaths&)> write;
    // Called only when the key is present, but with a value of any JSON type, null included, so
    // each reader checks the type itself.
    std::function<void(Job&, const json&, const JobPaths&)> read;
};

// Every field of the job file, in the order written. A new field is one
// more row here (and its member in Job, and its place in docs/jobs.md).
const std::array<JobField, 8>& jobFields() {
    // Built on the first call and shared by all later ones. The size stands here and in the return
    // type, and both must grow with a new row; a size without its row would leave an entry with a
    // null key and empty functions.
    static const std::array<JobField, 8> fields{{
        {"inputs",
         [](const Job& job, const JobPaths& paths) {
             return json{{"parts", paths.stored(job.request.partsBundle).toStdString()},
                         {"donor", paths.stored(job.request.donorBundle).toStdString()},
                         {"blank", paths.stored(job.request.blankFile).toStdString()},
                         {"textures", paths.stored(job.request.texturesFolder).toStdString()}};
         },
         [](Job& job, const json& value, const JobPaths& paths) {
             readMembers(value, "inputs", [&](const json& path, const std::string& field) {
                 // A name that matches none of these gives a null target and is passed over
                 // without a look at its type.
                 QString* target = field == "inputs.parts"      ? &job.request.partsBundle
                                   : field == "inputs.donor"    ? &job.request.donorBundle
                                   : field == "inputs.blank"    ? &job.request.blankFile
                                   : field == "inputs.textures" ? &job.request.texturesFolder
                                                                : nullptr;
                 if (target) *target = paths.resolved(textOf(path, field));
             });
         }},
        {"options",
         [](const Job& job, const JobPaths&) {
             json options = json::object();
             // Each entry joins a JSON key to a pointer to a member of the options, so an option
             // added to LoadOptionTexts is written and read here without a change to this row.
             for (const LoadOptionText& option : LoadOptionTexts)
                 options[option.key] = job.request.options.*option.option;
             return options;
         },
         [](Job& job, const json& value, const JobPaths&) {
             readMembers(value, "options", [&](const json& on, const std::string& field) {
                 const auto named = std::ranges::find_if(LoadOptionTexts, [&](const LoadOptionText& option) {
                     return field == std::string("options.") + option.key;
                 });
                 // An unknown option is skipped before the type check, so it may hold any value.
                 if (named == LoadOptionTexts.end()) return;
                 if (!on.is_boolean()) malformed(field, "must be true or false");
                 job.request.options.*named->option = on.get<bool>();
             });
         }},
        {"package",
         [](const Job& job, const JobPaths& paths) {
             return json{{"modName", job.modName.toStdString()},
                         {"author", job.author.toStdString()},
                         {"description", job.description.toStdString()},
                         {"gameFolder", paths.stored(job.gameFolder).toStdString()}};
         },
         [](Job& job, const json& value, const JobPaths& paths) {
             readMembers(value, "package", [&](const json& text, const std::string& field) {
                 if (field == "package.modName") job.modName = textOf(text, field);
                 if (field == "package.author") job.author = textOf(text, field);
                 if (field == "package.description") job.description = textOf(text, field);
                 if (field == "package.gameFolder") job.gameFolder = paths.resolved(textOf(text, field));
             });
         }},
        {"outputs",
         [](const Job& job, const JobPaths& paths) {
             return json{{"package", paths.stored(job.packageFile).toStdString()},
                         {"bundle", paths.stored(job.bundleFile).toStdString()},
                         {"compression", std::string(cairn::write_compression_name(job.compression))},
                         {"rename", job.rename ? json{{"old", job.rename->old_name}, {"new", job.rename->new_name}}
                                               : json(nullptr)}};
         },
         [](Job& job, const json& value, const JobPaths& paths) {
             readMembers(value, "outputs", [&](const json& output, const std::string& field) {
                 // resolved keeps an empty path empty, so an output that was not wanted stays
                 // unwanted after reading.
                 if (field == "outputs.package") job.packageFile = paths.resolved(textOf(output, field));
                 if (field == "outputs.bundle") job.bundleFile = paths.resolved(textOf(output, field));
                 if (field == "outputs.rename") job.rename = renameOf(output, field);
                 // The other outputs are done at this point, and unknown names leave here too;
                 // what follows concerns the compression alone.
                 if (field != "outputs.compression") return;
                 const std::string name = textOf(output, field).toStdString();
                 const auto kind = cairn::write_compression_named(name);
                 if (!kind)
                     malformed(field, "must be one of " + cairn::write_compression_names() + ", not '" + name + "'");
                 job.compression = *kind;
             });
         }},
        {"handChanges", [](const Job& job, const JobPaths&) { return listJson(job.handChanges, handChangeJson); },
         [](Job& job, const json& value, const JobPaths&) {
             job.handChanges = listOf(value, "handChanges", handChangeOf);
         }},
        {"textureChanges",
         [](const Job& job, const JobPaths& paths) {
             json list = json::array();
             for (const JobTextureChange& change : job.textureChanges)
                 list.push_back({{"texture", change.textureName.toStdString()},
                                 {"pathId", pathIdJson(change.pathIdHint)},
                                 {"image", change.image.isEmpty() ? json(nullptr)
                                                                  : json(paths.stored(change.image).toStdString())}});
             return list;
         },
         [](Job& job, const json& value, const JobPaths& paths) {
             // This loop does the work of the three-argument listOf by hand: that one takes a
             // plain function pointer, which cannot carry the `paths` needed for the images.
             job.textureChanges.clear();
             for (std::size_t at = 0; at < listOf(value, "textureChanges").size(); ++at) {
                 const std::string field = "textureChanges[" + std::to_string(at) + "]";
                 const json& entry = objectOf(value[at], field);
                 JobTextureChange change{.textureName = requiredText(entry, "texture", field)};
                 if (const json* pathId = member(entry, "pathId"))
                     change.pathIdHint = pathIdOf(*pathId, field + ".pathId");
                 // A missing image, a null one and "" all end as an empty path, which means that
                 // the texture keeps its own image.
                 if (const json* image = member(entry, "image"))
                     change.image = paths.resolved(optionalTextOf(*image, field + ".image").value_or(QString()));
                 job.textureChanges.append(change);
             }
         }},
        {"donor",
         [](const Job& job, const JobPaths&) {
             if (!job.donor) return json(nullptr);
             return json{{"size", job.donor->size}, {"sha256", job.donor->sha256.toStdString()}};
         },
         [](Job& job, const json& value, const JobPaths&) {
             // The writer puts null for a job without a recorded donor, so null is valid here and
             // leaves the fingerprint unset.
             if (value.is_null()) return;
             objectOf(value, "donor");
             const json* size = member(value, "size");
             // Once a donor is given, its size and hash are both required, unlike the hash of a
             // single edit.
             if (!size || !size->is_number_integer()) malformed("donor.size", "must be a whole number of bytes");
             job.donor = FileFingerprint{.size = size->get<qint64>(), .sha256 = requiredText(value, "sha256", "donor")};
         }},
        {"edits", [](const Job& job, const JobPaths&) { return listJson(job.edits, editJson); },
         [](Job& job, const json& value, const JobPaths&) { job.edits = listOf(value, "edits", editOf); }},
    }};
    return fields;
}

QByteArray readJobFile(const QString& path) {
    // Always throws, so each check below ends the function when it fails.
    const auto unreadable = [&path](const QString& why) {
        throw cairn::FileError("Cannot read the job '" + path.toStdString() + "': " + why.toStdString());
    };
    const QFileInfo info(path);
    // Asked before isFile, which is false for a missing file as well and would give the wrong
    // reason.
    if (!info.exists()) unreadable(QStringLiteral("file not found"));
    // A named pipe or a device could block or never end.
    if (!info.isFile()) unreadable(QStringLiteral("not a regular file"));
    // The limit is 64 × 1,048,576 = 67,108,864 bytes, and a file of exactly that size still
    // passes.
    if (info.size() > MaxJobFileSize)
        throw cairn::FormatError("'" + path.toStdString() + "' is no Graftwell job: it holds " +
                                 std::to_string(info.size()) + " bytes, a job at most " +
                                 std::to_string(MaxJobFileSize));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) unreadable(file.errorString());
    // The read is bounded as well, so a file that grows after the size check cannot fill the
    // memory.
    QByteArray content = file.read(MaxJobFileSize + 1);
    // A failed read and an empty file can both give an empty array; only the file's error state
    // tells them apart.
    if (file.error() != QFileDevice::NoError) unreadable(file.errorString());
    return content;
}

}  // namespace

void writeJob(const Job& job, const QString& path) {
    const JobPaths paths(path);
    // The JSON type keeps keys in the order they were added, so "format" comes first and the
    // fields follow in table order.
    json document{{"format", JobFormat}};
    for (const JobField& field : jobFields()) document[field.key] = field.write(job, paths);
    // The whole text is made before the file is touched, so a failure while building it leaves the
    // old job in place. It must also outlive the call below, which receives a pointer into it.
    const std::string text = document.dump(2) + "\n";
    cairn::write_whole_file(localPath(path), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

Job readJob(const QString& path) { return jobFromText(readJobFile(path), path); }

Job jobFromText(const QByteArray& content, const QString& path) {
    // With exceptions switched off, text that is not JSON, including empty content, gives a
    // discarded value, which the check below refuses.
    const json document = json::parse(content.begin(), content.end(), nullptr, false);
    const std::string named = "'" + path.toStdString() + "'";
    if (document.is_discarded() || !document.is_object())
        throw cairn::FormatError(named + " is no Graftwell job: it is not a JSON object");
    const json* format = member(document, "format");
    // The number must be a JSON integer of at least 1; "3" as text is refused.
    if (!format || !format->is_number_integer() || format->get<qint64>() < 1)
        throw cairn::FormatError(named + " is no Graftwell job: it has no format number");
    // Decided before any field is read, so that a newer file is reported as such and not as
    // malformed. With JobFormat at 3, formats 1 to 3 go on and 4 stops here.
    if (format->get<qint64>() > JobFormat)
        throw cairn::UnsupportedError(named + " was written by a newer Graftwell (format " +
                                      std::to_string(format->get<qint64>()) + "); this one reads up to " +
                                      std::to_string(JobFormat));
    const JobPaths paths(path);
    Job job;
    try {
        // The loop follows the table and not the document: unknown top-level keys are ignored, and
        // a missing one leaves the Job's default.
        for (const JobField& field : jobFields())
            if (const json* value = member(document, field.key)) field.read(job, *value, paths);
    } catch (const cairn::FormatError& failure) {
        throw cairn::FormatError(named + ": " + failure.what());
    }
    return job;
}

QString jobName(const QString& path) {
    // Only one suffix is removed, and its case must match: "atlas.graftwell" gives "atlas", while
    // "atlas.GRAFTWELL" stays whole.
    const QString name = QFileInfo(path).fileName();
    return name.endsWith(JobSuffix) ? name.chopped(JobSuffix.size()) : name;
}
