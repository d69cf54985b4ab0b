/*
 * Opens a bundle, gathers its textures as rows, fills the rows one after another and then prints
 * them as a table or as JSON. examine_row leaves a summary, an error or the name of a written PNG
 * file in the row, and the printers only read what it left. A texture that fails to read or decode
 * keeps its error in its row and is counted, so the ones after it are still handled. A file that
 * cannot be written instead ends the command before the listing is printed.
 */
#include "cli/texture.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cairn/class_ids.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/repr.hpp"
#include "cairn/safe_file.hpp"
#include "cairn/texture_data.hpp"
#include "cli/command.hpp"
#include "cli/object_listing.hpp"
#include "cli/open_file.hpp"
#include "cli/png_renderer.hpp"
#include "cli/program.hpp"
#include "cli/text_table.hpp"

namespace cli {

namespace {

constexpr std::string_view Help =
    "Lists every texture (Texture2D) of a bundle, or only those named, with its format, width x height,\n"
    "mip count, whether its image lies in the object (inline) or in the bundle's resource file\n"
    "(streamed), and the image's bytes. A texture that cannot be read or decoded is listed with the\n"
    "reason, and a NAME that names no texture is reported; either makes the status 1.\n"
    "\n"
    "  BUNDLE     the bundle\n"
    "  NAME...    only the textures of these names (m_Name)\n"
    "  --png DIR  write each texture's full-size image to DIR as a PNG file, the right way up, named\n"
    "             after the texture\n"
    "  --json     print {\"textures\": [...]}; each path ID also as text (\"path_id_text\"), since JSON\n"
    "             readers in JavaScript and jq round numbers above 2^53\n"
    "\n"
    "Decoded: Alpha8, R8, R16, RGB24, RGBA32, ARGB32, BGRA32, RGB565, RGBA4444, ARGB4444, DXT1, DXT5,\n"
    "BC4 and BC5. BC6H, BC7, the crunched formats and the mobile ones are listed but not decoded.\n";

// ---- The textures ----

struct TextureRow {
    // Not owned by the row; the object must outlive it, since read_row and both printers go
    // through this pointer.
    const cairn::ObjectInfo* info;
    std::string name;
    // The name of the PNG file written for the texture, without extension.
    std::string file_stem = {};
    // Can be set together with `error`: a texture that was read but cannot be decoded still shows
    // its format and size.
    std::optional<cairn::TextureSummary> summary = {};
    // The PNG file's name, once written.
    std::optional<std::string> png = {};
    std::optional<std::string> error = {};
};

// `failures` is handed on to list_objects, and texture() goes on adding to the same count
// afterwards.
std::vector<TextureRow> select_textures(const OpenedFile& file, const ListingOptions& options, std::ostream& err,
                                        std::size_t& failures) {
    std::vector<TextureRow> rows;
    for (auto& object : list_objects(file, cairn::class_ids::texture_2d, options, "texture", err, failures))
        rows.push_back({object.info, std::move(object.name), std::move(object.file_stem)});
    return rows;
}

// The texture's fields and, when `decode` is set, its image; a failure to
// read or decode either stays in the row.
std::optional<cairn::RgbaImage> read_row(TextureRow& row, bool decode) {
    try {
        const cairn::ObjectValue texture = row.info->read();
        // Stored in the row before the check below, which may throw, so that the summary survives
        // an undecodable format.
        row.summary = cairn::summarize_texture(texture);
        const cairn::TextureSummary& summary = *row.summary;
        // Runs without `decode` too, so a plain listing reports undecodable textures and gets the
        // same status as one that writes PNG files.
        cairn::check_texture_decodable(summary.format, summary.width, summary.height, summary.bytes);
        if (decode) return cairn::decode_texture(texture);
    } catch (const cairn::Error& error) {
        // Only cairn::Error is kept in the row; an exception of another kind leaves the function
        // and ends the command.
        row.error = error.what();
    }
    return std::nullopt;
}

// Reads the row and, when `renderer` is set, writes its PNG file to
// `png_dir`; cairn::FileError when the file cannot be written.
void examine_row(TextureRow& row, const PngRenderer* renderer, const std::optional<std::string>& png_dir) {
    // No image comes back when there is no renderer or when reading failed; in the second case the
    // row already holds the error.
    const std::optional<cairn::RgbaImage> image = read_row(row, renderer != nullptr);
    // A texture of no pixels (an empty font texture) has no PNG file.
    if (!image || image->rgba.empty()) return;
    // Outside read_row's catch, so a FileError from here is not recorded as the texture's own
    // failure but goes up to texture(). `png_dir` holds a value here, because an image exists only
    // with a renderer, and texture() makes one only for --png.
    cairn::write_whole_file(output_path(*png_dir, row.file_stem, ".png"), renderer->encode(*image));
    // Set after the write has returned, so a name in the row means that the file was written.
    row.png = row.file_stem + ".png";
}

// ---- Output ----

std::string size_text(const cairn::TextureSummary& summary) {
    return std::to_string(summary.width) + " x " + std::to_string(summary.height);
}

void print_text(std::ostream& out, const std::vector<TextureRow>& rows) {
    const auto right = TextTable::Align::Right;
    TextTable table({{"Path ID", right},
                     {"Name"},
                     {"Format"},
                     {"Size", right},
                     {"Mips", right},
                     {"Image"},
                     {"Bytes", right},
                     {"PNG"}});
    for (const auto& row : rows) {
        std::vector<std::string> cells{std::to_string(row.info->path_id), cairn::escaped(row.name)};
        if (const auto& summary = row.summary) {
            cells.insert(cells.end(), {cairn::texture_format_name(summary->format), size_text(*summary),
                                       std::to_string(summary->mips), summary->streamed ? "streamed" : "inline",
                                       std::to_string(summary->bytes)});
        } else {
            // Path ID and name plus the five summary cells make seven. Padding to seven here keeps
            // the last cell, the PNG name or the error, in the eighth column for an unread texture
            // as well.
            cells.resize(7);
        }
        // In the last column, which may grow without widening the others.
        cells.push_back(row.error ? "! " + *row.error : row.png ? cairn::escaped(*row.png) : "");
        table.add_row(std::move(cells));
    }
    if (table.empty())
        out << "No textures.\n";
    else
        table.print(out);
}

using Json = nlohmann::ordered_json;

// The summary's keys are absent when the texture could not be read. "error" and "png" exclude each
// other, and "png" is null when no file was written, be it for want of --png or because the
// texture has no pixels.
Json to_json(const TextureRow& row) {
    Json json{{"path_id", row.info->path_id}, {"path_id_text", std::to_string(row.info->path_id)}, {"name", row.name}};
    if (const auto& summary = row.summary) {
        json["format"] = cairn::texture_format_name(summary->format);
        json["width"] = summary->width;
        json["height"] = summary->height;
        json["mips"] = summary->mips;
        json["streamed"] = summary->streamed;
        json["bytes"] = summary->bytes;
    }
    if (row.error)
        json["error"] = *row.error;
    else
        json["png"] = row.png ? Json(*row.png) : Json(nullptr);
    return json;
}

}  // namespace

int texture(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const ListingOptions options = parse_listing_options(args, {"--png"});
    if (options.help) {
        out << Help;
        return 0;
    }
    const std::optional<std::string> png_dir = options.output("--png");
    const OpenedFile file = open_file(options.path);
    std::size_t failures = 0;
    std::vector<TextureRow> rows = select_textures(file, options, err, failures);
    // The PNG module is loaded before any work, so that a missing one fails at once.
    std::optional<PngRenderer> renderer;
    // From here on the renderer is set exactly when `png_dir` is; examine_row relies on this.
    if (png_dir) renderer.emplace();
    try {
        // Inside the try block, so that a FileError for the folder ends the command the same way
        // as one for a PNG file.
        if (png_dir) make_output_directory(*png_dir);
        for (auto& row : rows) {
            examine_row(row, renderer ? &*renderer : nullptr, png_dir);
            if (row.error) {
                err << "Texture " << row.info->path_id << " '" << cairn::escaped(row.name) << "': " << *row.error
                    << '\n';
                // Adds to what list_objects counted, so one failed texture is enough for status 1
                // although the listing is still printed.
                ++failures;
            }
        }
    } catch (const cairn::FileError& unwritable) {
        return stopped_at_unwritable_file(err, "texture", unwritable);
    }
    if (options.json) {
        Json json{{"textures", Json::array()}};
        for (const auto& row : rows) json["textures"].push_back(to_json(row));
        // With `replace`, bytes that are not valid UTF-8, as a texture's name may hold, come out
        // as U+FFFD; the default handler would throw and lose the whole listing.
        out << json.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else {
        print_text(out, rows);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace cli
