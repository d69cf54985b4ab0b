/*
 * Turns a listing subcommand's arguments into options, picks the objects they ask for and prepares
 * the files written for them. parse_listing_options comes first; list_objects then walks the
 * opened file, keeps the objects is_picked accepts, reports names nothing matched and gives each
 * object its file stem. output_path joins that stem to a directory that make_output_directory
 * should have created. Mistakes in the arguments throw, while an unmatched name only adds to the
 * caller's failure count, so the rest is still listed.
 */
#include "cli/object_listing.hpp"

#include <algorithm>
#include <ostream>

#include "cairn/errors.hpp"
#include "cli/command.hpp"
#include "cli/program.hpp"

namespace cli {

std::optional<std::string> ListingOptions::output(std::string_view option) const {
    // The map's std::less<> comparator lets find take the string_view directly, without building a
    // string for the key.
    const auto found = outputs.find(option);
    if (found == outputs.end()) return std::nullopt;
    return found->second;
}

ListingOptions parse_listing_options(std::span<const std::string_view> args,
                                     std::initializer_list<std::string_view> directory_options,
                                     std::initializer_list<std::string_view> file_options) {
    ListingOptions options;
    bool have_path = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool names_directory = std::ranges::find(directory_options, arg) != directory_options.end();
        if (names_directory || std::ranges::find(file_options, arg) != file_options.end()) {
            // Tested before ++i below, so the value is never read past the end. The value is taken
            // as it stands, even if it starts with a dash, and a repeated option keeps its last
            // value.
            if (i + 1 == args.size())
                throw UsageError(std::string(arg) + (names_directory ? " needs a directory" : " needs a file"));
            options.outputs[std::string(arg)] = std::string(args[++i]);
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg.starts_with('-')) {
            // Reached only after the known options, so a lone "-" is refused here too instead of
            // being taken as the bundle's path.
            throw UsageError("unknown option '" + std::string(arg) + "'");
        } else if (!have_path) {
            // The first plain argument is the bundle and later ones are names, wherever options
            // stand: "a.bundle --png out Body" gives path "a.bundle", output "out" and the name
            // "Body".
            options.path = std::string(arg);
            have_path = true;
        } else {
            options.names.emplace_back(arg);
        }
    }
    // Help needs no bundle, so the check waits until all arguments have been seen.
    if (!have_path && !options.help) throw UsageError("no bundle given");
    return options;
}

bool is_picked(const ListingOptions& options, std::string_view name) {
    return options.names.empty() || std::ranges::find(options.names, name) != options.names.end();
}

void report_unmatched_names(const ListingOptions& options, std::span<const cairn::NamedObject> listed,
                            std::string_view what, std::ostream& err, std::size_t& failures) {
    for (const auto& name : options.names) {
        // A name given twice and matched by nothing is reported and counted twice.
        if (std::ranges::none_of(listed, [&](const cairn::NamedObject& object) { return object.name == name; })) {
            err << "No " << what << " named '" << name << "' in " << options.path << '\n';
            ++failures;
        }
    }
}

std::vector<ListedObject> list_objects(const OpenedFile& file, std::int32_t class_id, const ListingOptions& options,
                                       std::string_view what, std::ostream& err, std::size_t& failures) {
    std::vector<ListedObject> listed;
    for (const auto& asset : file.assets) {
        if (asset->is_resource()) continue;
        for (const auto& info : asset->objects()) {
            if (info.class_id != class_id) continue;
            // The object is kept by address, so the listing may be used only while the file's
            // assets live.
            ListedObject object{&info, object_name(info), {}};
            if (is_picked(options, object.name)) listed.push_back(std::move(object));
        }
    }
    std::vector<cairn::NamedObject> named;
    for (const auto& object : listed) named.push_back({object.name, object.info->path_id});
    report_unmatched_names(options, named, what, err, failures);
    const std::vector<std::string> stems = cairn::file_stems(named, what);
    // named was filled in the order of listed, so the stem at i belongs to the object at i;
    // sorting or filtering either list in between would mix up the file names.
    for (std::size_t i = 0; i < listed.size(); ++i) listed[i].file_stem = stems[i];
    return listed;
}

std::filesystem::path output_path(const std::string& directory, const std::string& stem, const char* extension) {
    // The extension is appended as text, so a stem with a dot keeps all of it: "Body.001" and
    // ".png" give "Body.001.png".
    return std::filesystem::path(directory) / (stem + extension);
}

void make_output_directory(const std::string& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // The error code decides, not the return value, which is also false when the directory already
    // exists.
    if (error) throw cairn::FileError("Cannot create the output directory '" + directory + "': " + error.message());
}

int stopped_at_unwritable_file(std::ostream& err, std::string_view command, const cairn::FileError& unwritable) {
    err << "graftwell-cli " << command << ": " << cairn::explain_failure(unwritable)
        << "The files written before it are whole; none is half-written.\n";
    return OutputNotWrittenStatus;
}

}  // namespace cli
