#include "cli/inspect.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cairn/asset.hpp"
#include "cairn/default_trees.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/type.hpp"
#include "cairn/engine/object.hpp"
#include "cli/command.hpp"
#include "cli/open_file.hpp"
#include "cli/text_table.hpp"

namespace cli {

namespace {

using cairn::ObjectValue;
using cairn::ValueKind;

// ---- What the report holds ----

// A string from the file as stored: text, or bytes that are no UTF-8. The
// JSON shows text as it is and bytes in their printable form; the text
// output escapes it (`in_text`), so that no name can move the terminal's
// cursor or fake a row.
struct FileText {
    cairn::StringValue value = std::string();
};

using Json = nlohmann::ordered_json;

void to_json(Json& json, const FileText& text) {
    if (const auto* plain = std::get_if<std::string>(&text.value))
        json = *plain;
    else
        json = cairn::repr(text.value);
}

std::string in_text(const FileText& text) {
    if (const auto* plain = std::get_if<std::string>(&text.value)) return cairn::escaped(*plain);
    return cairn::repr(text.value);
}

struct Failure {
    std::string kind;
    std::string message;
};

// How much of an object was decoded.
enum class Decoded {
    // Every field, by the tree the file holds for its type, or by the
    // library's default tree when that fits.
    Whole,
    // Only the fields up to its name: the file holds no tree for its type
    // and the library's default tree does not describe the rest of it.
    Name,
    // Nothing: no tree the library has describes even its leading fields.
    Nothing,
};

struct ObjectRow {
    std::int64_t path_id;
    std::int32_t type_id;
    std::int32_t class_id;
    std::optional<std::string> type = {};
    std::int64_t data_offset;
    std::uint32_t size;
    std::optional<FileText> name = {};
    // Whether the file holds the object's tree; else the library's default
    // tree, if any, describes it.
    bool own_tree = true;
    Decoded decoded = Decoded::Whole;
    // Why an object without a tree of its own was not decoded whole.
    std::optional<Failure> misfit = {};
    // A failure of an object that the file's own tree describes.
    std::optional<Failure> failure = {};
    // Why the type of an object that reads has no name: a script object's
    // class lies in a file or object that cannot be reached.
    std::optional<Failure> type_unknown = {};
};

struct ReferenceRow {
    FileText file_path;
    FileText asset_path;
    std::string guid;
    std::int32_t type;
};

struct AssetReport {
    FileText name;
    // Resource files hold raw bytes only: no header, no objects.
    bool resource = false;
    std::uint32_t format = 0;
    // The engine release that wrote the file, as it says.
    FileText engine_version;
    std::optional<std::string> target_platform;
    std::optional<std::int64_t> target_platform_id;
    std::vector<ReferenceRow> references;
    std::vector<ObjectRow> objects;
    // The engine release of the library's default trees, for objects that
    // did not fit them.
    FileText default_trees_version;
};

struct ContainerRow {
    FileText name;
    std::int32_t file_id;
    std::int64_t path_id;
};

// The m_Container of one AssetBundle object.
struct ContainerReport {
    FileText asset;
    std::int64_t path_id;
    // Empty when failure is set, since the entries are stored only once all of them have been
    // read.
    std::vector<ContainerRow> entries;
    std::optional<Failure> failure;
};

// The container header of a bundle.
struct BundleHeader {
    FileText signature;
    std::int32_t format_version;
    FileText unity_version;
    FileText generator_version;
    FileText name;
};

// A bundle and its asset files, or a plain serialized file (no header).
struct FileReport {
    std::string path;
    std::optional<BundleHeader> bundle;
    std::vector<AssetReport> assets;
    // Filled while the objects of the assets are read, so it is complete only after the last
    // asset.
    std::vector<ContainerReport> containers;
};

// ---- Gathering ----

FileText file_text(const ObjectValue& value) {
    if (value.kind() == ValueKind::Bytes) {
        const auto bytes = value.as_bytes();
        return {cairn::Bytes(bytes.begin(), bytes.end())};
    }
    return {std::string(cairn::string_bytes(value))};
}

Failure failure_of(const cairn::Error& error) { return {std::string(error.kind()), error.what()}; }

std::optional<FileText> shown_name(const ObjectValue* name) {
    if (!name || (name->kind() != ValueKind::Text && name->kind() != ValueKind::Bytes)) return std::nullopt;
    return file_text(*name);
}

// The m_Name of a decoded record or wrapper that has one.
std::optional<FileText> name_of(const ObjectValue& value) {
    const cairn::ValueRecord* record = nullptr;
    if (value.kind() == ValueKind::Record) record = &value.as_record();
    if (value.kind() == ValueKind::Wrapper) record = &value.as_wrapper().record();
    return shown_name(record ? record->find("m_Name") : nullptr);
}

std::vector<ContainerRow> container_entries(const ObjectValue& bundle_object) {
    std::vector<ContainerRow> rows;
    for (const ObjectValue& entry : cairn::field_of(bundle_object, "m_Container").as_list()) {
        const auto& pair = entry.as_pair();
        const ObjectValue& asset = cairn::field_of(pair.second, "asset");
        ContainerRow row{file_text(pair.first), 0, 0};
        if (!asset.is_nothing()) {
            row.file_id = asset.as_pointer().file_id;
            row.path_id = asset.as_pointer().path_id;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- Objects without a tree of their own ----
//
// Player builds leave the type trees out of their files, and the library
// then falls back on its default trees, those of the engine release nearest
// the file's own. Objects of other releases may not fit them; all that every
// release shares is how an object begins (a named object's m_Name comes
// first; a script object starts with the MonoBehaviour fields), so such an
// object is named from its leading fields alone.

constexpr std::int32_t kMonoBehaviourClassId = 114;

// A negative ID of either sort is enough, since a script type's own key is negative; so is the
// engine class 114 when neither ID is negative.
bool is_script_object(const cairn::ObjectInfo& info) {
    return info.type_id < 0 || info.class_id < 0 || info.class_id == kMonoBehaviourClassId;
}

// The library keys a script object's type by its script type's own negative
// ID; users and other tools know it by its engine class, MonoBehaviour.
std::int32_t engine_class_id(const cairn::ObjectInfo& info) {
    // A script object with class_id -5 is thus reported as 114, while its row's type_id stays as
    // the library gave it.
    return is_script_object(info) ? kMonoBehaviourClassId : info.class_id;
}

// The tree whose leading fields name the object: its own, or for a script
// object that has none, the engine's MonoBehaviour tree.
std::shared_ptr<const cairn::TypeTree> naming_tree(const cairn::ObjectInfo& info) {
    // Only NotFoundError leads to the MonoBehaviour tree; other errors leave at once. The bare
    // throw passes on the original error when the object is no script object or the library has no
    // such tree, so the fallback never returns null.
    try {
        return info.type_tree();
    } catch (const cairn::NotFoundError&) {
        const auto script_header = cairn::default_tree_for(*info.asset, kMonoBehaviourClassId);
        if (!is_script_object(info) || !script_header) throw;
        return script_header;
    }
}

void name_from_leading_fields(const cairn::ObjectInfo& info, ObjectRow& row) {
    // inspect_object may have found the type before the read failed, and that one is kept; only a
    // script object still without a type gets the engine class's name.
    if (!row.type && is_script_object(info)) row.type = cairn::UnityClass(kMonoBehaviourClassId);
    try {
        const auto name = info.read_leading_field(*naming_tree(info), "m_Name");
        // Decoded::Name is set even when the read gives no name: the leading fields could be read,
        // there was just nothing to show. It is set last, so that an error above ends in Nothing.
        row.name = name ? shown_name(&*name) : std::nullopt;
        row.decoded = Decoded::Name;
    } catch (const cairn::Error&) {
        row.decoded = Decoded::Nothing;
    }
}

// ---- Objects ----

void add_container(const ObjectValue& bundle_object, const FileText& asset_name, std::int64_t path_id,
                   FileReport& report) {
    ContainerReport container{asset_name, path_id, {}, {}};
    try {
        container.entries = container_entries(bundle_object);
    } catch (const cairn::Error& error) {
        container.failure = failure_of(error);
    }
    report.containers.push_back(std::move(container));
}

ObjectRow inspect_object(const cairn::ObjectInfo& info, const FileText& asset_name, FileReport& report) {
    ObjectRow row{.path_id = info.path_id,
                  .type_id = info.type_id,
                  .class_id = engine_class_id(info),
                  .data_offset = info.data_offset,
                  .size = info.size,
                  .own_tree = info.has_own_tree()};
    try {
        try {
            row.type = info.type();
        } catch (const cairn::NotFoundError& error) {
            // A script object's type is named by the script it points to,
            // which an editor file keeps in another file (the engine's
            // built-in resources, a project asset) that may not be there.
            row.type_unknown = failure_of(error);
        }
        const ObjectValue value = info.read();
        row.name = name_of(value);
        if (row.type == "AssetBundle") add_container(value, asset_name, info.path_id, report);
    } catch (const cairn::Error& error) {
        // The object itself cannot be read: that is the row's one failure.
        row.type_unknown.reset();
        if (row.own_tree) {
            row.failure = failure_of(error);
        } else {
            row.misfit = failure_of(error);
            name_from_leading_fields(info, row);
        }
    }
    return row;
}

AssetReport inspect_asset(cairn::Asset& asset, FileReport& report) {
    AssetReport out;
    out.name = {asset.name};
    const auto& objects = asset.objects();
    out.resource = asset.is_resource();
    if (out.resource) return out;
    out.format = asset.format;
    out.engine_version = {asset.tree.generator_version};
    if (const auto platform = asset.tree.target_platform) {
        out.target_platform = std::string(cairn::member_name(*platform));
        out.target_platform_id = static_cast<std::int64_t>(*platform);
    }
    for (const auto& ref : asset.asset_refs) {
        if (const auto* reference = std::get_if<cairn::AssetRef>(&ref))
            out.references.push_back(
                {{reference->file_path}, {reference->asset_path}, reference->guid.text(), reference->type});
    }
    for (const auto& info : objects) out.objects.push_back(inspect_object(info, out.name, report));
    if (std::ranges::any_of(out.objects, [](const ObjectRow& row) { return !row.own_tree; }))
        out.default_trees_version = {cairn::default_type_metadata(asset).generator_version};
    return out;
}

FileReport inspect_file(const std::string& path, const OpenedFile& file) {
    FileReport report;
    report.path = path;
    if (const auto& bundle = file.bundle)
        report.bundle = BundleHeader{{bundle->signature},
                                     bundle->format_version,
                                     {bundle->unity_version},
                                     {bundle->generator_version},
                                     {bundle->name.value_or(std::string())}};
    for (const auto& asset : file.assets) report.assets.push_back(inspect_asset(*asset, report));
    return report;
}

// ---- Human output ----

void print_fields(std::ostream& out, std::string_view indent,
                  const std::vector<std::pair<std::string, std::string>>& fields) {
    TextTable table({{}, {}}, false);
    for (const auto& [label, value] : fields) table.add_row({label, value});
    table.print(out, indent);
}

// The table and the JSON share these words, and print_default_tree_note quotes "name" and "none"
// as literals, so a change here must be made there too.
std::string_view decoded_text(Decoded decoded) {
    switch (decoded) {
    case Decoded::Whole: return "whole";
    case Decoded::Name: return "name";
    case Decoded::Nothing: return "none";
    }
    // Reached only by a value outside the enum. The switch has no default, so that compilers can
    // warn about an enumerator left out.
    return "?";
}

// Says which objects the file holds no trees for, and what became of them.
void print_default_tree_note(std::ostream& out, const AssetReport& asset) {
    const auto count = [&](auto&& predicate) { return std::ranges::count_if(asset.objects, predicate); };
    const auto without_own = count([](const ObjectRow& row) { return !row.own_tree; });
    if (without_own == 0) return;
    out << "\n  The file holds no type tree for " << without_own << " of its objects; they were read by the library's\n"
        << "  default trees, which are those of engine " << in_text(asset.default_trees_version) << ".";
    const auto named = count([](const ObjectRow& row) { return row.decoded == Decoded::Name; });
    const auto unread = count([](const ObjectRow& row) { return row.decoded == Decoded::Nothing; });
    if (named + unread > 0)
        out << " Where those did not fit,\n  " << named
            << " objects were named from their leading fields alone (\"name\") and " << unread
            << " could\n  not be read at all (\"none\").";
    out << '\n';
}

// The failure of an object that cannot be read, or its name with why its
// type is unknown.
std::string name_cell(const ObjectRow& object) {
    if (object.failure) return "! " + object.failure->message;
    std::string cell = object.name ? in_text(*object.name) : "";
    if (object.type_unknown)
        cell += (cell.empty() ? "" : " ") + ("(type unknown: " + object.type_unknown->message + ")");
    return cell;
}

void print_asset(std::ostream& out, const AssetReport& asset) {
    out << "\nAsset file " << in_text(asset.name) << '\n';
    if (asset.resource) {
        out << "  resource file (raw data, no objects)\n";
        return;
    }
    std::string platform = "unknown";
    if (asset.target_platform)
        platform = *asset.target_platform + " (" + std::to_string(*asset.target_platform_id) + ")";
    print_fields(out, "  ",
                 {{"Format", std::to_string(asset.format)},
                  {"Engine version", in_text(asset.engine_version)},
                  {"Target platform", platform},
                  {"Objects", std::to_string(asset.objects.size())},
                  {"References", std::to_string(asset.references.size())}});

    if (!asset.references.empty()) {
        out << '\n';
        TextTable references({{"File ID", TextTable::Align::Right},
                              {"File path"},
                              {"Asset path"},
                              {"GUID"},
                              {"Type", TextTable::Align::Right}});
        for (std::size_t i = 0; i < asset.references.size(); ++i) {
            const auto& ref = asset.references[i];
            references.add_row({std::to_string(i + 1), in_text(ref.file_path), in_text(ref.asset_path), ref.guid,
                                std::to_string(ref.type)});
        }
        references.print(out, "  ");
    }

    if (!asset.objects.empty()) {
        out << '\n';
        const auto right = TextTable::Align::Right;
        TextTable objects({{"Path ID", right},
                           {"Type ID", right},
                           {"Class ID", right},
                           {"Type"},
                           {"Offset", right},
                           {"Size", right},
                           {"Decoded"},
                           {"Name"}});
        for (const auto& object : asset.objects) {
            objects.add_row({std::to_string(object.path_id), std::to_string(object.type_id),
                             std::to_string(object.class_id), object.type ? cairn::escaped(*object.type) : "?",
                             std::to_string(object.data_offset), std::to_string(object.size),
                             std::string(decoded_text(object.decoded)), name_cell(object)});
        }
        objects.print(out, "  ");
        print_default_tree_note(out, asset);
    }
}

void print_container(std::ostream& out, const ContainerReport& container) {
    out << "\nContainer of AssetBundle " << container.path_id << " in " << in_text(container.asset) << '\n';
    if (container.failure) {
        out << "  ! " << container.failure->message << '\n';
        return;
    }
    TextTable entries({{"Name"}, {"File ID", TextTable::Align::Right}, {"Path ID", TextTable::Align::Right}});
    for (const auto& entry : container.entries)
        entries.add_row({in_text(entry.name), std::to_string(entry.file_id), std::to_string(entry.path_id)});
    entries.print(out, "  ");
}

void print_text(std::ostream& out, const FileReport& report) {
    if (const auto& bundle = report.bundle)
        print_fields(out, "",
                     {{"Bundle", cairn::escaped(report.path)},
                      {"Signature", in_text(bundle->signature)},
                      {"Format version", std::to_string(bundle->format_version)},
                      {"Unity version", in_text(bundle->unity_version)},
                      {"Generator", in_text(bundle->generator_version)},
                      {"Name", in_text(bundle->name)}});
    else
        print_fields(out, "", {{"Serialized file", cairn::escaped(report.path)}});
    for (const auto& asset : report.assets) print_asset(out, asset);
    for (const auto& container : report.containers) print_container(out, container);
}

// ---- JSON output ----

template <class Text>
Json to_json(const std::optional<Text>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json to_json(const Failure& failure) { return {{"kind", failure.kind}, {"message", failure.message}}; }

Json to_json(const ObjectRow& object) {
    Json json{{"path_id", object.path_id},
              {"path_id_text", std::to_string(object.path_id)},
              {"type_id", object.type_id},
              {"class_id", object.class_id},
              {"type", to_json(object.type)},
              {"data_offset", object.data_offset},
              {"size", object.size},
              {"own_tree", object.own_tree},
              {"decoded", decoded_text(object.decoded)},
              {"name", to_json(object.name)}};
    if (object.misfit) json["misfit"] = to_json(*object.misfit);
    if (object.failure) json["error"] = to_json(*object.failure);
    if (object.type_unknown) json["type_unknown"] = to_json(*object.type_unknown);
    return json;
}

Json to_json(const AssetReport& asset) {
    Json json{{"name", asset.name}, {"resource", asset.resource}};
    if (asset.resource) return json;
    json["format"] = asset.format;
    json["engine_version"] = asset.engine_version;
    json["target_platform"] = to_json(asset.target_platform);
    json["target_platform_id"] = asset.target_platform_id ? Json(*asset.target_platform_id) : Json(nullptr);
    // Set up as an array first, because an empty list would otherwise leave the key out instead of
    // giving [].
    json["references"] = Json::array();
    for (std::size_t i = 0; i < asset.references.size(); ++i) {
        const auto& ref = asset.references[i];
        json["references"].push_back({{"file_id", i + 1},
                                      {"file_path", ref.file_path},
                                      {"asset_path", ref.asset_path},
                                      {"guid", ref.guid},
                                      {"type", ref.type}});
    }
    json["objects"] = Json::array();
    for (const auto& object : asset.objects) json["objects"].push_back(to_json(object));
    return json;
}

Json to_json(const ContainerReport& container) {
    // entries is there even after a failure, then empty and beside an error key, so readers can
    // loop over it without a test.
    Json json{{"asset", container.asset},
              {"path_id", container.path_id},
              {"path_id_text", std::to_string(container.path_id)},
              {"entries", Json::array()}};
    for (const auto& entry : container.entries)
        json["entries"].push_back({{"name", entry.name},
                                   {"file_id", entry.file_id},
                                   {"path_id", entry.path_id},
                                   {"path_id_text", std::to_string(entry.path_id)}});
    if (container.failure) json["error"] = to_json(*container.failure);
    return json;
}

Json to_json(const FileReport& report) {
    Json json{{"path", report.path}, {"kind", report.bundle ? "bundle" : "serialized file"}};
    if (const auto& bundle = report.bundle) {
        json["signature"] = bundle->signature;
        json["format_version"] = bundle->format_version;
        json["unity_version"] = bundle->unity_version;
        json["generator_version"] = bundle->generator_version;
        json["name"] = bundle->name;
    }
    json["assets"] = Json::array();
    json["containers"] = Json::array();
    for (const auto& asset : report.assets) json["assets"].push_back(to_json(asset));
    for (const auto& container : report.containers) json["containers"].push_back(to_json(container));
    return json;
}

// ---- Failures ----

// Reports each object and container that failed on `err`; the count.
std::size_t report_failures(std::ostream& err, const FileReport& report) {
    std::size_t failures = 0;
    for (const auto& asset : report.assets) {
        for (const auto& object : asset.objects) {
            if (!object.failure) continue;
            err << in_text(asset.name) << ", path ID " << object.path_id << ": " << object.failure->message << '\n';
            ++failures;
        }
    }
    for (const auto& container : report.containers) {
        if (!container.failure) continue;
        err << in_text(container.asset) << ", container of path ID " << container.path_id << ": "
            << container.failure->message << '\n';
        ++failures;
    }
    return failures;
}

constexpr std::string_view Help =
    "Lists what a bundle or a plain serialized asset file holds: the bundle's header, each asset file,\n"
    "each object (path ID, type, offset, size, name) and the container of its AssetBundle object.\n"
    "An object that cannot be read is reported in its row and on standard error, and makes the status 1.\n"
    "A script object whose class lies in a file that is not there is listed with its type unknown and\n"
    "why (\"type_unknown\" in JSON); that is no failure.\n"
    "\n"
    "  FILE      the bundle or asset file; several bundles are loaded together, as the game loads\n"
    "            them, and fail when two hold a serialized file of one name\n"
    "  --json    print one JSON document (for several files, an array of their reports); each path\n"
    "            ID also as text (\"path_id_text\"), since JSON readers in JavaScript and jq round\n"
    "            numbers above 2^53\n";

}  // namespace

int inspect(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> paths;
    bool json = false;
    for (const auto arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << Help;
            return 0;
        }
        if (arg == "--json")
            json = true;
        else if (arg.starts_with('-'))
            throw UsageError("unknown option '" + std::string(arg) + "'");
        else
            paths.emplace_back(arg);
    }
    if (paths.empty()) throw UsageError("no file given");

    const auto warn = [&err](std::string_view warning) { err << "warning: " << warning << '\n'; };
    // Several bundles share one environment, so that two holding a file of
    // one name fail as they would in the game; one alone keeps its own.
    std::shared_ptr<cairn::UnityEnvironment> together;
    if (paths.size() > 1) {
        together = std::make_shared<cairn::UnityEnvironment>();
        together->on_warning = warn;
    }
    std::vector<OpenedFile> files;
    for (const auto& path : paths) files.push_back(open_file(path, warn, together));

    std::vector<FileReport> reports;
    for (std::size_t i = 0; i < paths.size(); ++i) reports.push_back(inspect_file(paths[i], files[i]));
    if (json) {
        Json document = Json::array();
        for (const auto& report : reports) document.push_back(to_json(report));
        if (reports.size() == 1) document = std::move(document.front());
        out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else {
        for (std::size_t i = 0; i < reports.size(); ++i) {
            if (i) out << '\n';
            print_text(out, reports[i]);
        }
    }
    std::size_t failures = 0;
    for (const auto& report : reports) failures += report_failures(err, report);
    return failures == 0 ? 0 : 1;
}

}  // namespace cli
