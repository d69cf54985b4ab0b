/*
 * Lists the meshes of a bundle or a model file, and on request writes them as OBJ files, PNG
 * previews and one glTF scene. Either input is first narrowed to the picked names as rows. A
 * bundle's mesh is then decoded in the main loop, while a model's geometry is already in memory;
 * both paths meet in describe_row, which fills the counts and writes the outputs. A mesh that
 * fails to decode keeps its reason in its row and adds to a failure count, whereas an unwritable
 * file ends the command. The table or JSON is printed after the loop.
 */
#include "cli/mesh.hpp"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cairn/class_ids.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cairn/object_info.hpp"
#include "cairn/repr.hpp"
#include "cairn/safe_file.hpp"
#include "cairn/type.hpp"
#include "cli/command.hpp"
#include "cli/object_listing.hpp"
#include "cli/open_file.hpp"
#include "cli/output_file.hpp"
#include "cli/png_renderer.hpp"
#include "cli/program.hpp"
#include "cli/text_table.hpp"
#include "model/gltf_writer.hpp"
#include "model/model_file.hpp"

namespace cli {

namespace {

// Width and height of a preview. Help states the same number in words, so the two must change
// together.
constexpr int kPreviewPixels = 512;

constexpr std::string_view Help =
    "Lists every mesh of a bundle or of a model file (or only those named) with its vertex, triangle,\n"
    "sub-mesh and bone counts and the box its positions span. A mesh that cannot be decoded is listed\n"
    "with the reason, and a NAME that names no mesh is reported; either makes the status 1.\n"
    "\n"
    "  BUNDLE     the bundle, or a model file (.gltf, .glb, .fbx, .obj, .dae), whose meshes are\n"
    "             named by their objects and shown in the engine's axes and metres\n"
    "  NAME...    only the meshes of these names (m_Name, or a model's object names)\n"
    "  --obj DIR  write each mesh to DIR as a Wavefront OBJ file, named after the mesh, with its\n"
    "             first UV set and its normals\n"
    "  --gltf FILE  write the meshes to FILE as one glTF 2.0 scene for a 3D editor: binary (.glb),\n"
    "             or text with the data inside (a name ending in .gltf). One node per mesh, named\n"
    "             after it (with its path ID where names repeat), each sub-mesh a primitive, with\n"
    "             the positions, normals, tangents, UV sets and colours the mesh has, mirrored into\n"
    "             glTF's right-handed axes; graftwell-cli remap --parts FILE reads it back. Bones\n"
    "             are left out: a mesh stores only hashes of their names\n"
    "  --png DIR  write a 512 x 512 preview of each mesh to DIR\n"
    "  --json     print {\"meshes\": [...]}; each path ID also as text (\"path_id_text\"), since JSON\n"
    "             readers in JavaScript and jq round numbers above 2^53\n";

// ---- The meshes ----

struct MeshRow {
    // Null for a mesh of a model file, which has no path ID.
    const cairn::ObjectInfo* info;
    // Kept as it was listed. The table escapes it when printing, and the JSON takes it unescaped.
    std::string name;
    // The name of the files written for the mesh, without extension.
    std::string file_stem = {};
    // The counts and the bounds mean something only while error is empty; both printers check
    // error first and leave them out otherwise.
    std::size_t vertices = 0;
    std::uint64_t triangles = 0;
    std::size_t submeshes = 0;
    std::size_t bones = 0;
    // Without a value the table shows "-" and the JSON null.
    std::optional<cairn::Bounds> bounds = {};
    // Set in decode_row alone, so a row of a model file never has one.
    std::optional<std::string> error = {};
    // The geometry of a model file's mesh, read already.
    const cairn::MeshGeometry* model_mesh = nullptr;
};

// The rows take over the names and stems of the listing, but info is a plain pointer that the row
// does not own.
std::vector<MeshRow> select_meshes(const OpenedFile& file, const ListingOptions& options, std::ostream& err,
                                   std::size_t& failures) {
    std::vector<MeshRow> rows;
    for (auto& object : list_objects(file, cairn::class_ids::mesh, options, "mesh", err, failures))
        rows.push_back({object.info, std::move(object.name), std::move(object.file_stem)});
    return rows;
}

std::vector<MeshRow> select_model_meshes(const model::ModelFile& model, const ListingOptions& options,
                                         std::ostream& err, std::size_t& failures) {
    std::vector<MeshRow> rows;
    std::vector<cairn::NamedObject> named;
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        if (!is_picked(options, model.meshes[i].name)) continue;
        rows.push_back({nullptr, model.meshes[i].name});
        // Points into the caller's model, which must outlive the rows and must not have its meshes
        // moved.
        rows.back().model_mesh = &model.meshes[i].geometry;
        // A model's mesh has no path ID, so its index in the model is passed in that place.
        // Skipped meshes count too: if only the third is picked, the number is 2.
        named.push_back({model.meshes[i].name, static_cast<std::int64_t>(i)});
    }
    // Runs once after the loop, since only then does the list hold all picked meshes and show
    // which NAME matched none.
    report_unmatched_names(options, named, "mesh", err, failures);
    const std::vector<std::string> stems = cairn::file_stems(named, "mesh");
    // Both lists grew by one entry in the same pass of the loop above, so equal indices mean the
    // same mesh.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].file_stem = stems[i];
    return rows;
}

// ---- Files ----

void append_number(std::string& out, float value) {
    // Without a format, to_chars writes the shortest digits that read back as the same float and
    // ignores the locale, so no decimal comma can appear. A float needs far fewer than 32
    // characters, which is why the result's error code is not looked at.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// The engine's axes are left-handed, OBJ's right-handed: x is mirrored and
// every triangle turned round, so the mesh keeps its shape and its front
// faces in a 3D editor.
void append_vector(std::string& out, const char* tag, const cairn::Vector3& v) {
    out += tag;
    // Position (1.5, 0, 2) with the tag "v" becomes "v -1.5 0 2". Normals pass through here too
    // and must be mirrored along with the positions.
    append_number(out += ' ', -v.x);
    append_number(out += ' ', v.y);
    append_number(out += ' ', v.z);
    out += '\n';
}

// Builds the whole file in memory: first the vertex lists, then the faces that refer to them by
// number.
std::string wavefront_obj(const cairn::MeshGeometry& mesh, const std::string& object_name) {
    std::string out = "# " + object_name + " (path ID " + std::to_string(mesh.path_id) +
                      "), written by graftwell-cli mesh with x mirrored into right-handed axes\n";
    out += "o " + object_name + '\n';
    for (const auto& position : mesh.positions) append_vector(out, "v", position);
    // OBJ's texture coordinates start at the bottom of the image, as the
    // engine's do.
    const bool uvs = !mesh.uvs.empty() && !mesh.uvs[0].empty();
    if (uvs) {
        for (const auto& uv : mesh.uvs[0]) {
            append_number(out += "vt ", uv.x);
            append_number(out += ' ', uv.y);
            out += '\n';
        }
    }
    for (const auto& normal : mesh.normals) append_vector(out, "vn", normal);
    const bool normals = !mesh.normals.empty();
    // "v/vt/vn", "v/vt", "v//vn" or "v": every channel is indexed as the
    // positions are.
    for (std::size_t i = 0; i < mesh.submeshes.size(); ++i) {
        // A group for each sub-mesh keeps them apart in the file, while their faces all index the
        // same vertex lists above.
        out += "g submesh_" + std::to_string(i) + '\n';
        for (const auto& [a, b, c] : mesh.triangles(mesh.submeshes[i])) {
            out += 'f';
            // OBJ counts from 1, and swapping the last two corners turns the triangle round.
            // Triangle (0, 1, 2) gives "f 1/1/1 3/3/3 2/2/2" with UVs and normals, "f 1//1 3//3
            // 2//2" with normals only, and "f 1 3 2" with neither.
            for (const std::uint32_t index : {a, c, b}) {
                const std::string number = std::to_string(index + 1);
                out += ' ' + number;
                if (uvs || normals) out += '/';
                if (uvs) out += number;
                if (normals) out += '/' + number;
            }
            out += '\n';
        }
    }
    return out;
}

void write_obj(const std::string& directory, const MeshRow& row, const cairn::MeshGeometry& mesh) {
    // The object inside the file is called by the file stem, not by row.name, so that it matches
    // the file it lies in.
    const std::string text = wavefront_obj(mesh, row.file_stem);
    cairn::write_whole_file(output_path(directory, row.file_stem, ".obj"),
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void write_png(const PngRenderer& renderer, const std::string& directory, const MeshRow& row,
               const cairn::MeshGeometry& mesh) {
    cairn::write_whole_file(output_path(directory, row.file_stem, ".png"), renderer.render(mesh, kPreviewPixels));
}

// What describe_row produces besides the row itself; a member left unset skips that output. The
// pointers borrow from locals of mesh() and are good only while its loop runs.
struct OutputDirectories {
    std::optional<std::string> obj;
    std::optional<std::string> png;
    // Set when PNG previews are asked for.
    const PngRenderer* renderer = nullptr;
    // Set when a glTF scene is asked for: it takes every mesh.
    std::vector<model::ModelMesh>* scene = nullptr;
};

void describe_row(MeshRow& row, const cairn::MeshGeometry& mesh, const OutputDirectories& outputs) {
    row.vertices = mesh.vertex_count();
    row.triangles = mesh.triangle_count();
    row.submeshes = mesh.submeshes.size();
    row.bones = mesh.bone_count();
    row.bounds = mesh.bounds();
    if (outputs.obj) write_obj(*outputs.obj, row, mesh);
    // The renderer is set only when --png gave a directory, so outputs.png has a value here.
    if (outputs.renderer) write_png(*outputs.renderer, *outputs.png, row, mesh);
    // Only gathered here, because the scene is one file for all meshes and is written after the
    // loop. A mesh that failed to decode never gets this far and is absent from the scene.
    if (outputs.scene) outputs.scene->push_back({row.name, mesh, {}});
}

// Needs row.info, so it serves only the rows of a bundle.
void decode_row(MeshRow& row, const OutputDirectories& outputs) {
    cairn::MeshGeometry mesh;
    // Guards the decoding alone. describe_row stays outside, so that a failed write reaches mesh()
    // and stops the command instead of being noted as a mesh that cannot be decoded.
    try {
        mesh = cairn::decode_mesh(*row.info);
    } catch (const cairn::Error& error) {
        row.error = error.what();
        return;
    }
    describe_row(row, mesh, outputs);
}

// Writes the scene, or tells why it cannot hold the meshes (a position that
// is not a number, a scene too large) and writes nothing; false then.
// cairn::FileError passes when the file cannot be written.
bool write_scene(const std::vector<model::ModelMesh>& scene, const std::string& file, std::ostream& err) {
    try {
        model::write_gltf(scene, file);
        return true;
    } catch (const cairn::FileError&) {
        // Handled ahead of cairn::Error, so that an unwritable file ends the command in mesh()
        // rather than counting as one more failure.
        throw;
    } catch (const cairn::Error& error) {
        err << "Nothing was written to " << file << ": " << error.what() << '\n';
        return false;
    }
}

// ---- Output ----

std::string path_id_text(const MeshRow& row) { return row.info ? std::to_string(row.info->path_id) : "-"; }

std::string vector_text(const cairn::Vector3& v) {
    // Four significant digits keep the columns narrow: (0.5, 12345.6, -2) prints as "(0.5,
    // 1.235e+04, -2)". Even the longest floats in this form stay well below 96 characters.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.4g, %.4g, %.4g)", v.x, v.y, v.z);
    return buffer;
}

void print_text(std::ostream& out, const std::vector<MeshRow>& rows) {
    const auto right = TextTable::Align::Right;
    TextTable table({{"Path ID", right},
                     {"Name"},
                     {"Vertices", right},
                     {"Triangles", right},
                     {"Submeshes", right},
                     {"Bones", right},
                     {"Bounds min"},
                     {"Bounds max"}});
    for (const auto& row : rows) {
        if (row.error) {
            // In the last column, which may grow without widening the others.
            table.add_row({path_id_text(row), cairn::escaped(row.name), "", "", "", "", "", "! " + *row.error});
            continue;
        }
        table.add_row({path_id_text(row), cairn::escaped(row.name), std::to_string(row.vertices),
                       std::to_string(row.triangles), std::to_string(row.submeshes), std::to_string(row.bones),
                       row.bounds ? vector_text(row.bounds->min) : "-",
                       row.bounds ? vector_text(row.bounds->max) : "-"});
    }
    // A mesh that failed still has its row, so this means that none was picked or present.
    if (table.empty())
        out << "No meshes.\n";
    else
        table.print(out);
}

using Json = nlohmann::ordered_json;

// Not rounded as in the table: the float is widened to double, so 0.1 appears as
// 0.10000000149011612. A coordinate that is not finite is dumped as null.
Json vector_json(const cairn::Vector3& v) { return Json::array({v.x, v.y, v.z}); }

Json to_json(const MeshRow& row) {
    Json json;
    // For a model's mesh json stays null here, and the first keyed assignment below turns it into
    // an object without path IDs.
    if (row.info) json = {{"path_id", row.info->path_id}, {"path_id_text", std::to_string(row.info->path_id)}};
    json["name"] = row.name;
    // Ends the object early, so that the untouched zeros are not taken for real counts.
    if (row.error) {
        json["error"] = *row.error;
        return json;
    }
    json["vertices"] = row.vertices;
    json["triangles"] = row.triangles;
    json["submeshes"] = row.submeshes;
    json["bones"] = row.bones;
    json["bounds"] =
        row.bounds ? Json{{"min", vector_json(row.bounds->min)}, {"max", vector_json(row.bounds->max)}} : Json(nullptr);
    return json;
}

}  // namespace

int mesh(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const ListingOptions options = parse_listing_options(args, {"--obj", "--png"}, {"--gltf"});
    if (options.help) {
        out << Help;
        return 0;
    }
    OutputDirectories outputs{options.output("--obj"), options.output("--png")};
    const std::optional<std::string> gltf_file = options.output("--gltf");
    if (gltf_file) {
        // Checked before the meshes are read, so that a mistyped name fails
        // at once.
        try {
            check_output_file("--gltf", QString::fromStdString(*gltf_file));
            check_not_input("--gltf", QString::fromStdString(*gltf_file), "input",
                            QString::fromStdString(options.path));
        } catch (const cairn::FileError& unwritable) {
            err << "Nothing was written: " << cairn::explain_failure(unwritable);
            return OutputNotWrittenStatus;
        }
    }
    std::size_t failures = 0;
    const bool is_model = model::is_model_file(options.path);
    // One of model and file stays empty. Both are locals of the whole function because the rows
    // point into what was read.
    const model::ModelFile model = is_model ? model::read_model(options.path) : model::ModelFile{};
    const OpenedFile file = is_model ? OpenedFile{} : open_file(options.path);
    std::vector<MeshRow> rows =
        is_model ? select_model_meshes(model, options, err, failures) : select_meshes(file, options, err, failures);
    // The PNG module is loaded before any work, so that a missing one fails at once.
    std::optional<PngRenderer> renderer;
    // Without --png the optional stays empty and no module is loaded. This comes before the try
    // below, so a module that fails to load is not reported as an unwritable output.
    if (outputs.png) outputs.renderer = &renderer.emplace();
    // Decoding failures stay in their rows; a file that cannot be written
    // ends the command with the status of every unwritable output.
    try {
        // Made only once the input has been read, so a mistyped BUNDLE leaves no empty directories
        // behind.
        if (outputs.obj) make_output_directory(*outputs.obj);
        if (outputs.png) make_output_directory(*outputs.png);
        std::vector<model::ModelMesh> scene;
        if (gltf_file) outputs.scene = &scene;
        for (auto& row : rows) {
            if (row.model_mesh)
                describe_row(row, *row.model_mesh, outputs);
            else
                decode_row(row, outputs);
            // Told on err as soon as it happens; the reason appears again in the listing, which
            // comes after the loop.
            if (row.error) {
                err << "Mesh " << path_id_text(row) << " '" << cairn::escaped(row.name) << "': " << *row.error << '\n';
                ++failures;
            }
        }
        // Undecodable meshes do not hold back the scene, which is written with the rest. One such
        // mesh and a refused scene make two failures.
        if (gltf_file && !write_scene(scene, *gltf_file, err)) ++failures;
    } catch (const cairn::FileError& unwritable) {
        // Leaves before the listing, so out receives nothing on this path.
        return stopped_at_unwritable_file(err, "mesh", unwritable);
    }
    if (options.json) {
        // Stays an empty array when no mesh was picked, so a reader always finds the key.
        Json json{{"meshes", Json::array()}};
        for (const auto& row : rows) json["meshes"].push_back(to_json(row));
        // A name may hold bytes that are not UTF-8. The default handler would throw on them; this
        // one puts the replacement character in their place.
        out << json.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else {
        print_text(out, rows);
    }
    // The count is reduced to 1 because POSIX systems keep only the low 8 bits of an exit status,
    // where 256 failures would look like success.
    return failures == 0 ? 0 : 1;
}

}  // namespace cli
