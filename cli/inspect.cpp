#include "cli/inspect.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/engine/object.hpp"
#include "cli/command.hpp"
#include "cli/text_table.hpp"

namespace cli {

namespace {

using cairn::ObjectValue;
using cairn::ValueKind;

// ---- What the report holds ----

struct Failure {
    std::string kind;
    std::string message;
};

struct ObjectRow {
    std::int64_t path_id;
    std::int32_t type_id;
    std::int32_t class_id;
    std::optional<std::string> type;
    std::int64_t data_offset;
    std::uint32_t size;
    std::optional<std::string> name;
    std::optional<Failure> failure;
};

struct ReferenceRow {
    std::string file_path;
    std::string asset_path;
    std::string guid;
    std::int32_t type;
};

struct AssetReport {
    std::string name;
    // Resource files hold raw bytes only: no header, no objects.
    bool resource = false;
    std::uint32_t format = 0;
    std::optional<std::string> target_platform;
    std::optional<std::int64_t> target_platform_id;
    std::vector<ReferenceRow> references;
    std::vector<ObjectRow> objects;
};

struct ContainerRow {
    std::string name;
    std::int32_t file_id;
    std::int64_t path_id;
};

// The m_Container of one AssetBundle object.
struct ContainerReport {
    std::string asset;
    std::int64_t path_id;
    std::vector<ContainerRow> entries;
    std::optional<Failure> failure;
};

struct BundleReport {
    std::string path;
    std::string signature;
    std::int32_t format_version;
    std::string unity_version;
    std::string generator_version;
    std::string name;
    std::vector<AssetReport> assets;
    std::vector<ContainerReport> containers;
};

// ---- Gathering ----

// Text as it is; bytes that are no UTF-8 in their printable form.
std::string shown(const cairn::StringValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return cairn::repr(value);
}

std::string shown(const ObjectValue& value) {
    if (value.kind() == ValueKind::Bytes) return cairn::repr(value);
    return std::string(cairn::string_bytes(value));
}

Failure failure_of(const cairn::Error& error) { return {std::string(error.kind()), error.what()}; }

// The m_Name of a decoded record or wrapper that has one.
std::optional<std::string> name_of(const ObjectValue& value) {
    const cairn::ValueRecord* record = nullptr;
    if (value.kind() == ValueKind::Record) record = &value.as_record();
    if (value.kind() == ValueKind::Wrapper) record = &value.as_wrapper()._obj;
    const ObjectValue* name = record ? record->find("m_Name") : nullptr;
    if (!name || (name->kind() != ValueKind::Text && name->kind() != ValueKind::Bytes)) return std::nullopt;
    return shown(*name);
}

std::vector<ContainerRow> container_entries(const ObjectValue& bundle_object) {
    std::vector<ContainerRow> rows;
    for (const ObjectValue& entry : cairn::field_of(bundle_object, "m_Container").as_list()) {
        const auto& pair = entry.as_pair();
        const ObjectValue& asset = cairn::field_of(pair.second, "asset");
        ContainerRow row{shown(pair.first), 0, 0};
        if (!asset.is_nothing()) {
            row.file_id = asset.as_pointer().file_id;
            row.path_id = asset.as_pointer().path_id;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

ObjectRow inspect_object(const cairn::ObjectInfo& info, const std::string& asset_name, BundleReport& report) {
    ObjectRow row{info.path_id, info.type_id, info.class_id, {}, info.data_offset, info.size, {}, {}};
    try {
        row.type = info.type();
        const ObjectValue value = info.read();
        row.name = name_of(value);
        if (*row.type == "AssetBundle") {
            ContainerReport container{asset_name, info.path_id, {}, {}};
            try {
                container.entries = container_entries(value);
            } catch (const cairn::Error& error) {
                container.failure = failure_of(error);
            }
            report.containers.push_back(std::move(container));
        }
    } catch (const cairn::Error& error) {
        row.failure = failure_of(error);
    }
    return row;
}

AssetReport inspect_asset(cairn::Asset& asset, BundleReport& report) {
    AssetReport out;
    out.name = shown(asset.name);
    const auto& objects = asset.objects();
    out.resource = asset.is_resource();
    if (out.resource) return out;
    out.format = asset.format;
    if (const auto platform = asset.tree.target_platform) {
        out.target_platform = std::string(cairn::member_name(*platform));
        out.target_platform_id = static_cast<std::int64_t>(*platform);
    }
    for (const auto& ref : asset.asset_refs) {
        if (const auto* reference = std::get_if<cairn::AssetRef>(&ref))
            out.references.push_back({shown(reference->file_path), shown(reference->asset_path),
                                      reference->guid.text(), reference->type});
    }
    for (const auto& info : objects) out.objects.push_back(inspect_object(info, out.name, report));
    return out;
}

BundleReport inspect_bundle(const std::string& path) {
    const auto bundle = cairn::load(std::make_shared<cairn::FileStream>(path));
    BundleReport report;
    report.path = path;
    report.signature = shown(bundle->signature);
    report.format_version = bundle->format_version;
    report.unity_version = shown(bundle->unity_version);
    report.generator_version = shown(bundle->generator_version);
    report.name = bundle->name ? shown(*bundle->name) : std::string();
    for (const auto& asset : bundle->assets) report.assets.push_back(inspect_asset(*asset, report));
    return report;
}

// ---- Human output ----

std::string failure_text(const Failure& failure) { return failure.kind + ": " + failure.message; }

void print_fields(std::ostream& out, std::string_view indent,
                  const std::vector<std::pair<std::string, std::string>>& fields) {
    TextTable table({{}, {}}, false);
    for (const auto& [label, value] : fields) table.add_row({label, value});
    table.print(out, indent);
}

void print_asset(std::ostream& out, const AssetReport& asset) {
    out << "\nAsset file " << asset.name << '\n';
    if (asset.resource) {
        out << "  resource file (raw data, no objects)\n";
        return;
    }
    std::string platform = "unknown";
    if (asset.target_platform)
        platform = *asset.target_platform + " (" + std::to_string(*asset.target_platform_id) + ")";
    print_fields(out, "  ",
                 {{"Format", std::to_string(asset.format)},
                  {"Target platform", platform},
                  {"Objects", std::to_string(asset.objects.size())},
                  {"References", std::to_string(asset.references.size())}});

    if (!asset.references.empty()) {
        out << '\n';
        TextTable references({{"File ID", TextTable::Align::Right}, {"File path"}, {"Asset path"}, {"GUID"},
                              {"Type", TextTable::Align::Right}});
        for (std::size_t i = 0; i < asset.references.size(); ++i) {
            const auto& ref = asset.references[i];
            references.add_row({std::to_string(i + 1), ref.file_path, ref.asset_path, ref.guid,
                                std::to_string(ref.type)});
        }
        references.print(out, "  ");
    }

    if (!asset.objects.empty()) {
        out << '\n';
        const auto right = TextTable::Align::Right;
        TextTable objects({{"Path ID", right}, {"Type ID", right}, {"Class ID", right}, {"Type"},
                           {"Offset", right}, {"Size", right}, {"Name"}});
        for (const auto& object : asset.objects) {
            objects.add_row({std::to_string(object.path_id), std::to_string(object.type_id),
                             std::to_string(object.class_id), object.type.value_or("?"),
                             std::to_string(object.data_offset), std::to_string(object.size),
                             object.failure ? "! " + failure_text(*object.failure) : object.name.value_or("")});
        }
        objects.print(out, "  ");
    }
}

void print_container(std::ostream& out, const ContainerReport& container) {
    out << "\nContainer of AssetBundle " << container.path_id << " in " << container.asset << '\n';
    if (container.failure) {
        out << "  ! " << failure_text(*container.failure) << '\n';
        return;
    }
    TextTable entries({{"Name"}, {"File ID", TextTable::Align::Right}, {"Path ID", TextTable::Align::Right}});
    for (const auto& entry : container.entries)
        entries.add_row({entry.name, std::to_string(entry.file_id), std::to_string(entry.path_id)});
    entries.print(out, "  ");
}

void print_text(std::ostream& out, const BundleReport& report) {
    print_fields(out, "",
                 {{"Bundle", report.path},
                  {"Signature", report.signature},
                  {"Format version", std::to_string(report.format_version)},
                  {"Unity version", report.unity_version},
                  {"Generator", report.generator_version},
                  {"Name", report.name}});
    for (const auto& asset : report.assets) print_asset(out, asset);
    for (const auto& container : report.containers) print_container(out, container);
}

// ---- JSON output ----

using Json = nlohmann::ordered_json;

Json to_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json to_json(const Failure& failure) { return {{"kind", failure.kind}, {"message", failure.message}}; }

Json to_json(const ObjectRow& object) {
    Json json{{"path_id", object.path_id}, {"type_id", object.type_id}, {"class_id", object.class_id},
              {"type", to_json(object.type)}, {"data_offset", object.data_offset}, {"size", object.size},
              {"name", to_json(object.name)}};
    if (object.failure) json["error"] = to_json(*object.failure);
    return json;
}

Json to_json(const AssetReport& asset) {
    Json json{{"name", asset.name}, {"resource", asset.resource}};
    if (asset.resource) return json;
    json["format"] = asset.format;
    json["target_platform"] = to_json(asset.target_platform);
    json["target_platform_id"] = asset.target_platform_id ? Json(*asset.target_platform_id) : Json(nullptr);
    json["references"] = Json::array();
    for (std::size_t i = 0; i < asset.references.size(); ++i) {
        const auto& ref = asset.references[i];
        json["references"].push_back({{"file_id", i + 1}, {"file_path", ref.file_path},
                                      {"asset_path", ref.asset_path}, {"guid", ref.guid}, {"type", ref.type}});
    }
    json["objects"] = Json::array();
    for (const auto& object : asset.objects) json["objects"].push_back(to_json(object));
    return json;
}

Json to_json(const ContainerReport& container) {
    Json json{{"asset", container.asset}, {"path_id", container.path_id}, {"entries", Json::array()}};
    for (const auto& entry : container.entries)
        json["entries"].push_back({{"name", entry.name}, {"file_id", entry.file_id}, {"path_id", entry.path_id}});
    if (container.failure) json["error"] = to_json(*container.failure);
    return json;
}

Json to_json(const BundleReport& report) {
    Json json{{"path", report.path},
              {"signature", report.signature},
              {"format_version", report.format_version},
              {"unity_version", report.unity_version},
              {"generator_version", report.generator_version},
              {"name", report.name},
              {"assets", Json::array()},
              {"containers", Json::array()}};
    for (const auto& asset : report.assets) json["assets"].push_back(to_json(asset));
    for (const auto& container : report.containers) json["containers"].push_back(to_json(container));
    return json;
}

// ---- Failures ----

// Reports each object and container that failed on `err`; the count.
std::size_t report_failures(std::ostream& err, const BundleReport& report) {
    std::size_t failures = 0;
    for (const auto& asset : report.assets) {
        for (const auto& object : asset.objects) {
            if (!object.failure) continue;
            err << asset.name << ", path ID " << object.path_id << ": " << failure_text(*object.failure) << '\n';
            ++failures;
        }
    }
    for (const auto& container : report.containers) {
        if (!container.failure) continue;
        err << container.asset << ", container of path ID " << container.path_id << ": "
            << failure_text(*container.failure) << '\n';
        ++failures;
    }
    return failures;
}

}  // namespace

int inspect(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> path;
    bool json = false;
    for (const auto arg : args) {
        if (arg == "--json")
            json = true;
        else if (arg.starts_with('-'))
            throw UsageError("unknown option '" + std::string(arg) + "'");
        else if (path)
            throw UsageError("more than one bundle given");
        else
            path = std::string(arg);
    }
    if (!path) throw UsageError("no bundle given");

    const BundleReport report = inspect_bundle(*path);
    if (json)
        out << to_json(report).dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    else
        print_text(out, report);
    return report_failures(err, report) == 0 ? 0 : 1;
}

}  // namespace cli
