#include "cli/object_listing.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <set>

#include "cairn/errors.hpp"
#include "cli/command.hpp"
#include "cli/program.hpp"

namespace cli {

namespace {

// File names made from object names keep at most this many characters, well
// within every file system's limit.
constexpr std::size_t kMaxFileStem = 120;

std::string safe_stem(std::string_view name, std::string_view fallback) {
    std::string stem(name.substr(0, kMaxFileStem));
    std::ranges::replace_if(
        stem, [](unsigned char c) { return !(std::isalnum(c) || c == '-' || c == '_' || c == '.') || c >= 0x80; }, '_');
    stem.erase(0, stem.find_first_not_of('.'));
    return stem.empty() ? std::string(fallback) : stem;
}

// A stem as file systems that ignore letter case compare it.
std::string folded(std::string stem) {
    std::ranges::transform(stem, stem.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return stem;
}

}  // namespace

std::optional<std::string> ListingOptions::directory(std::string_view option) const {
    const auto found = directories.find(option);
    if (found == directories.end()) return std::nullopt;
    return found->second;
}

ListingOptions parse_listing_options(std::span<const std::string_view> args,
                                     std::initializer_list<std::string_view> directory_options) {
    ListingOptions options;
    bool have_path = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (std::ranges::find(directory_options, arg) != directory_options.end()) {
            if (i + 1 == args.size()) throw UsageError(std::string(arg) + " needs a directory");
            options.directories[std::string(arg)] = std::string(args[++i]);
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg.starts_with('-')) {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        } else if (!have_path) {
            options.path = std::string(arg);
            have_path = true;
        } else {
            options.names.emplace_back(arg);
        }
    }
    if (!have_path && !options.help) throw UsageError("no bundle given");
    return options;
}

std::vector<ListedObject> list_objects(const OpenedFile& file, std::int32_t class_id, const ListingOptions& options,
                                       std::string_view what, std::ostream& err, std::size_t& failures) {
    std::vector<ListedObject> listed;
    for (const auto& asset : file.assets) {
        if (asset->is_resource()) continue;
        for (const auto& info : asset->objects()) {
            if (info.class_id != class_id) continue;
            ListedObject object{&info, object_name(info), {}};
            if (options.names.empty() || std::ranges::find(options.names, object.name) != options.names.end())
                listed.push_back(std::move(object));
        }
    }
    for (const auto& name : options.names) {
        if (std::ranges::none_of(listed, [&](const ListedObject& object) { return object.name == name; })) {
            err << "No " << what << " named '" << name << "' in " << options.path << '\n';
            ++failures;
        }
    }
    std::vector<NamedObject> named;
    for (const auto& object : listed) named.push_back({object.name, object.info->path_id});
    const std::vector<std::string> stems = file_stems(named, what);
    for (std::size_t i = 0; i < listed.size(); ++i) listed[i].file_stem = stems[i];
    return listed;
}

std::vector<std::string> file_stems(std::span<const NamedObject> objects, std::string_view fallback) {
    std::vector<std::string> stems;
    std::map<std::string, int> uses;
    for (const auto& object : objects) ++uses[folded(stems.emplace_back(safe_stem(object.name, fallback)))];
    std::set<std::string> taken;
    for (const auto& stem : stems)
        if (uses[folded(stem)] == 1) taken.insert(folded(stem));
    for (std::size_t i = 0; i < stems.size(); ++i) {
        std::string& stem = stems[i];
        if (uses[folded(stem)] == 1) continue;
        const std::string with_id = stem + "_" + std::to_string(objects[i].path_id);
        stem = with_id;
        for (int n = 2; taken.contains(folded(stem)); ++n) stem = with_id + "_" + std::to_string(n);
        taken.insert(folded(stem));
    }
    return stems;
}

std::filesystem::path output_path(const std::string& directory, const std::string& stem, const char* extension) {
    return std::filesystem::path(directory) / (stem + extension);
}

void make_output_directory(const std::string& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) throw cairn::FileError("Cannot create the output directory '" + directory + "': " + error.message());
}

int stopped_at_unwritable_file(std::ostream& err, std::string_view command, const cairn::FileError& unwritable) {
    err << "graftwell-cli " << command << ": " << cairn::explain_failure(unwritable)
        << "The files written before it are whole; none is half-written.\n";
    return OutputNotWrittenStatus;
}

}  // namespace cli
