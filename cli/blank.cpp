/*
 * Runs the blank command: it finds one mesh of the donor bundle by name, has an empty copy made
 * from it and writes that to a file. The options are parsed and the output path checked before the
 * bundle is loaded; then the meshes with readable names are listed, the wanted one is looked up
 * and its blank is written whole. The listed meshes point into the loaded bundle, so it has to
 * stay alive until the blank is made.
 */
#include "cli/blank.hpp"

#include <QString>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cairn/assetbundle.hpp"
#include "cairn/blank_mesh.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/repr.hpp"
#include "cairn/safe_file.hpp"
#include "cairn/type.hpp"
#include "cli/command.hpp"
#include "cli/output_file.hpp"
#include "cli/program.hpp"

namespace cli {

namespace {

// NotWritten is the status for a mesh that is not found. A bad output file gives
// OutputNotWrittenStatus, and failures of the reader leave as exceptions.
constexpr int Written = 0;
constexpr int NotWritten = 1;

constexpr std::string_view kHelp =
    "Writes an empty copy of one mesh of the donor bundle, made by the bundle's own type tree: the mesh's\n"
    "name and sub-mesh count, no vertices, no triangles. The file holds raw serialized Mesh data, as a\n"
    "blank mesh file does.\n"
    "\n"
    "Options:\n"
    "  --donor BUNDLE  The donor bundle.\n"
    "  --mesh NAME     The name of the mesh to blank (its m_Name).\n"
    "  --out FILE      The file to write; a file already there is replaced only when the new one is complete.\n"
    "  --help          Show this text.\n";

struct BlankOptions {
    std::string donor;
    std::string mesh;
    std::string out;
};

// The options' values, from "--name VALUE" or "--name=VALUE"; nothing after
// printing the help text for --help. UsageError for anything else.
std::optional<BlankOptions> parse_options(std::span<const std::string_view> args, std::ostream& out) {
    // The keys are the accepted options. A value still unset after the loop marks an option that
    // was not given, which an empty string does not.
    std::map<std::string_view, std::optional<std::string>> values{{"--donor", {}}, {"--mesh", {}}, {"--out", {}}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            out << kHelp;
            return std::nullopt;
        }
        // Splits at the first '=', so "--mesh=a=b" asks for the mesh "a=b". Without a '=', find
        // gives npos and the whole argument is the option, whose value is then the next argument.
        const std::string_view option = args[i].substr(0, args[i].find('='));
        const auto value = values.find(option);
        if (value == values.end()) throw UsageError("unknown argument '" + std::string(args[i]) + "'");
        if (option.size() < args[i].size())
            value->second = std::string(args[i].substr(option.size() + 1));
        else if (i + 1 < args.size())
            value->second = std::string(args[++i]);
        else
            throw UsageError(std::string(option) + " needs a value");
    }
    std::string missing;
    // Collects every absent option before throwing, so one message names them all, in the map's
    // sorted order: with only --donor given, "missing --mesh, --out".
    for (const auto& [option, value] : values)
        if (!value) missing += (missing.empty() ? "" : ", ") + std::string(option);
    if (!missing.empty()) throw UsageError("missing " + missing);
    return BlankOptions{*values["--donor"], *values["--mesh"], *values["--out"]};
}

// A mesh of the bundle, by the name that its leading fields give; meshes
// whose names cannot be read are not listed.
struct NamedMesh {
    std::string name;
    // Not owned; it is valid only while the bundle that holds the object is.
    const cairn::ObjectInfo* info;
};

std::vector<NamedMesh> meshes_of(const cairn::AssetBundle& bundle) {
    std::vector<NamedMesh> meshes;
    for (const auto& asset : bundle.assets) {
        if (asset->is_resource()) continue;
        for (const cairn::ObjectInfo& info : asset->objects()) {
            // Each object has its own try, so that one that cannot be read does not end the search
            // through the others.
            try {
                if (info.type() != "Mesh") continue;
                if (const auto name = info.read_leading_field(*info.type_tree(), "m_Name"))
                    meshes.push_back({std::string(cairn::string_bytes(*name)), &info});
            } catch (const cairn::Error&) {
                // Unnamed meshes cannot be asked for.
            }
        }
    }
    return meshes;
}

std::string names_of(const std::vector<NamedMesh>& meshes) {
    std::string names;
    for (const auto& mesh : meshes) names += (names.empty() ? "" : ", ") + cairn::repr(mesh.name);
    return names;
}

}  // namespace

int blank(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const std::optional<BlankOptions> options = parse_options(args, out);
    if (!options) return Written;
    // Done before the donor is loaded, so that a bad output path fails early and the output cannot
    // be the donor bundle itself.
    try {
        check_output_file("--out", QString::fromStdString(options->out));
        check_not_input("--out", QString::fromStdString(options->out), "donor bundle",
                        QString::fromStdString(options->donor));
    } catch (const cairn::FileError& unwritable) {
        err << "Nothing was written: " << cairn::explain_failure(unwritable);
        return OutputNotWrittenStatus;
    }

    // Failures of the reader leave for the program to explain, with what
    // was being done.
    std::shared_ptr<cairn::AssetBundle> bundle;
    const std::vector<NamedMesh> meshes =
        cairn::with_context([&] { return "reading the donor bundle '" + options->donor + "'"; },
                            [&] {
                                // Assigned to the variable outside the lambda: a local one would
                                // be gone on return and leave the pointers in `meshes` without
                                // their bundle.
                                bundle = cairn::load(std::make_shared<cairn::FileStream>(options->donor));
                                return meshes_of(*bundle);
                            });
    // Names must match exactly, letter case included. Of several meshes with the same name the
    // first in the bundle's asset and object order is taken; the path ID in the closing message
    // tells which one it was.
    const auto mesh = std::ranges::find(meshes, options->mesh, &NamedMesh::name);
    if (mesh == meshes.end()) {
        err << "The donor bundle '" << options->donor << "' has no mesh named '" << options->mesh << "'. ";
        if (meshes.empty())
            err << "It has no meshes at all.\n";
        else
            err << "Its meshes are: " << names_of(meshes) << ". Give one of these names with --mesh.\n";
        return NotWritten;
    }

    const cairn::Bytes data = cairn::with_context(
        [&] { return "blanking mesh '" + mesh->name + "' (path ID " + std::to_string(mesh->info->path_id) + ")"; },
        [&] { return cairn::make_blank_mesh(*mesh->info); });
    // The blank is already complete in memory here, so a failure to make it never touches the
    // output file.
    try {
        cairn::write_whole_file(options->out, data);
    } catch (const cairn::FileError& failure) {
        err << failure.what() << ". Nothing was written, and a file already there is left as it was.\n";
        return OutputNotWrittenStatus;
    }
    // The closing message goes to `err` as the failures do; `out` receives only the help text.
    err << "Wrote the blank of mesh " << cairn::repr(mesh->name) << " (path ID " << mesh->info->path_id << ", "
        << data.size() << " bytes) to '" << options->out << "'\n";
    return Written;
}

}  // namespace cli
