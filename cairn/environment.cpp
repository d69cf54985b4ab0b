/*
 * Keeps the bundles and assets that have been read, and finds the ones that asset data refers to
 * by file name or archive URL. A bundle goes through read_bundle and then add, which registers it
 * and its assets under lower-cased names. Lookups try what is registered first; on a miss,
 * discover searches the directories of the registered bundles, loads matching files through the
 * same route, and the lookup is repeated. Lookup by file name also tries the base directory before
 * discovery. Bundles hold a plain pointer to the environment, so the free functions at the end
 * return pointers that share ownership of it.
 */
#include "cairn/environment.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "cairn/errors.hpp"
#include "cairn/url.hpp"

namespace fs = std::filesystem;

namespace cairn {

namespace {

constexpr std::string_view kArchiveScheme = "archive";
// Discovery finds the file of archive "CAB-x" under the name x.
constexpr std::string_view kArchivePrefix = "cab-";

std::string lower_name(const StringValue& name) { return ascii_lower(string_bytes(name)); }

// The file name without its last extension: the last dot and what follows,
// where dots at the start of the name begin no extension.
std::string_view without_extension(std::string_view file_name) {
    // With "a.b.c" the last dot is at 3 and the result is "a.b"; with ".cfg" the dot at 0 lies
    // before the first other character at 1, so the name stays whole. A name without a dot gives
    // npos, and substr(0, npos) is again the whole name.
    const std::size_t first = file_name.find_first_not_of('.');
    if (first == std::string_view::npos) return file_name;
    const std::size_t dot = file_name.rfind('.');
    return dot > first ? file_name.substr(0, dot) : file_name;
}

// The path at which a file name from asset data may be opened: a regular
// file inside `base`. Nothing for an absolute name, a name that climbs out
// of `base` with "..", or anything that is not a regular file.
std::optional<fs::path> confined_regular_file(const std::string& base, const std::string& name) {
    const fs::path relative(name);
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
    const fs::path normal = relative.lexically_normal();
    // After normalising, a ".." that could not be cancelled stands at the front: "a/../b" becomes
    // "b" and passes, while "a/../../b" becomes "../b" and is refused.
    if (!normal.empty() && *normal.begin() == "..") return std::nullopt;
    const fs::path path = base.empty() ? relative : fs::path(base) / relative;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    return path;
}

// The entries of a directory in listing order; FileError when it cannot be
// listed.
std::vector<fs::directory_entry> list_directory(const fs::path& directory) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    // A failed increment sets `error` and ends the loop, so the check below covers both opening
    // the directory and reading on through it.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) entries.push_back(*it);
    if (error) throw FileError("Cannot list directory " + repr(directory.string()) + ": " + error.message());
    return entries;
}

// "{'key': <AssetBundle 'name'>, ...}"
std::string printable_bundles(const Registry<AssetBundle>& bundles) {
    std::string out = "{";
    for (const auto& [key, bundle] : bundles) {
        if (out.size() > 1) out += ", ";
        out += repr(key) + ": " + repr(*bundle);
    }
    return out + "}";
}

}  // namespace

std::string absolute_form(std::string_view path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) throw FileError("Cannot make " + repr(path) + " absolute: " + error.message());
    absolute = absolute.lexically_normal();
    // Normalising "/data/x/.." leaves "/data/" with an empty filename; parent_path drops that
    // separator, so different spellings of one path compare equal in load. The root itself is kept
    // as it is.
    if (!absolute.has_filename() && absolute != absolute.root_path()) absolute = absolute.parent_path();
    return absolute.string();
}

UnityEnvironment::UnityEnvironment(std::string base_path_) : base_path(std::move(base_path_)) {}

UnityEnvironment::~UnityEnvironment() = default;

void UnityEnvironment::warn(std::string_view message) const {
    if (on_warning) on_warning(message);
}

AssetBundle& UnityEnvironment::load(std::shared_ptr<ByteStream> file) {
    // A stream without a path cannot be recognised as a file already loaded.
    if (const std::string path = file->name(); !path.empty()) {
        const std::string wanted = absolute_form(path);
        // Both sides go through absolute_form, so a relative and an absolute spelling of one path
        // match. On a match `file` is dropped unread.
        for (const auto& [key, bundle] : bundles)
            if (!bundle->path.empty() && absolute_form(bundle->path) == wanted) return *bundle;
    }
    return add(read_bundle(std::move(file)));
}

AssetBundle& UnityEnvironment::load_beside(std::shared_ptr<ByteStream> file) {
    auto bundle = read_bundle(std::move(file));
    // Resource assets are left out here and in the loop below, so only serialized files can clash.
    std::unordered_map<std::string, const Asset*> files;
    for (const auto& asset : bundle->assets)
        if (!asset->is_resource()) files.emplace(lower_name(asset->name), asset.get());
    // Goes through loaded_bundles_ rather than `bundles`, because a bundle replaced there by a
    // namesake still counts as loaded. The check comes before add, so a clash leaves the
    // registries untouched.
    for (const auto& other : loaded_bundles_) {
        for (const auto& held : other->assets) {
            if (held->is_resource()) continue;
            const auto same = files.find(lower_name(held->name));
            if (same == files.end()) continue;
            throw FormatError("The bundles " + repr(other->path) + " and " + repr(bundle->path) +
                              " both hold the serialized file " + repr(same->second->name) +
                              "; the engine loads only one of them, so give one a name of its own");
        }
    }
    return add(std::move(bundle));
}

std::shared_ptr<AssetBundle> UnityEnvironment::read_bundle(std::shared_ptr<ByteStream> file) {
    auto bundle = std::make_shared<AssetBundle>(this);
    bundle->load(std::move(file));
    return bundle;
}

AssetBundle& UnityEnvironment::add(std::shared_ptr<AssetBundle> bundle) {
    AssetBundle& loaded = *bundle;
    // This copy must be kept before the registration below: a later bundle with the same key
    // replaces the entry in `bundles`, and the reference returned here has to stay valid.
    loaded_bundles_.push_back(bundle);
    bundles.set(lower_name(loaded.name.value_or(std::string())), std::move(bundle));
    // Replaces an asset already held under the same key, so the latest bundle wins;
    // populate_assets, in contrast, fills free keys only.
    for (const auto& asset : loaded.assets) assets.set(lower_name(asset->name), asset);
    return loaded;
}

void UnityEnvironment::discover(std::string_view name) {
    const std::string wanted = ascii_lower(name);
    // The directories are collected before anything is loaded, because load adds to `bundles` and
    // could invalidate an iteration over it.
    std::vector<std::string> directories;
    for (const auto& [key, bundle] : bundles)
        if (!bundle->path.empty()) directories.push_back(fs::path(absolute_form(bundle->path)).parent_path().string());

    for (const auto& directory : directories) {
        for (const auto& entry : list_directory(directory)) {
            const std::string file_name = entry.path().filename().string();
            // For the wanted name "cab-abc", a file "ABC.bundle" is reduced to "abc", prefixed to
            // "cab-abc" and accepted.
            if (std::string(kArchivePrefix) + ascii_lower(without_extension(file_name)) != wanted) continue;
            // Only regular files: opening a pipe or device would block or
            // read endlessly.
            std::error_code error;
            if (!entry.is_regular_file(error)) continue;
            auto file = std::make_shared<FileStream>(entry.path().string());
            files.push_back(file);
            load(std::move(file));
        }
    }
}

Asset& UnityEnvironment::get_asset_by_filename(const std::string& name) {
    // The name is compared exactly as given, without lower-casing, and a hit avoids touching the
    // disk.
    if (Asset* asset = assets.find(name)) return *asset;
    if (const auto path = confined_regular_file(base_path, name)) {
        auto file = std::make_shared<FileStream>(path->string());
        files.push_back(file);
        auto asset = Asset::from_file(std::move(file));
        // The file's own environment reports to the same place as this one.
        asset->own_environment->on_warning = on_warning;
        // The reference is taken before the pointer is moved into the registry, which then owns
        // the asset.
        Asset& found = *asset;
        assets.set(name, std::move(asset));
        return found;
    }
    discover(name);
    populate_assets();
    if (Asset* asset = assets.find(name)) return *asset;
    throw NotFoundError("No such asset: " + repr(name));
}

void UnityEnvironment::populate_assets() {
    for (const auto& [key, bundle] : bundles) {
        for (const auto& asset : bundle->assets) {
            std::string asset_key = lower_name(asset->name);
            // Free keys only, so an asset opened by file name or registered by another bundle is
            // not displaced.
            if (!assets.contains(asset_key)) assets.set(std::move(asset_key), asset);
        }
    }
}

Asset* UnityEnvironment::get_asset(std::string_view url) {
    if (url.empty()) return nullptr;
    const UrlParts parts = split_url(url);
    if (parts.scheme != kArchiveScheme) throw UnsupportedError("Unsupported scheme: " + repr(parts.scheme));

    // Leading slashes are skipped. For a path that is empty or all slashes find_first_not_of gives
    // npos, which min clamps to the size, since substr throws for a start beyond the end.
    const std::string path = ascii_lower(
        std::string_view(parts.path).substr(std::min(parts.path.find_first_not_of('/'), parts.path.size())));
    // Splits at the last separator: "cab-abc/level0" gives archive "cab-abc" and asset "level0".
    const std::size_t separator = path.find_last_of("/\\");
    const std::string archive = separator == std::string::npos ? std::string() : path.substr(0, separator);
    const std::string asset_name = separator == std::string::npos ? path : path.substr(separator + 1);

    if (!bundles.contains(archive)) {
        discover(archive);
        if (!bundles.contains(archive))
            throw UnsupportedError("Cannot find " + repr(archive) + " in " + printable_bundles(bundles));
    }
    // Searches the archive's own assets instead of the shared `assets` registry, where another
    // bundle's namesake may hold the key. The check above ensures that find does not return null.
    for (const auto& asset : bundles.find(archive)->assets)
        if (lower_name(asset->name) == asset_name) return asset.get();
    throw NotFoundError("No such asset: " + repr(asset_name));
}

std::string repr(const UnityEnvironment& environment) {
    return "UnityEnvironment(base_path=" + repr(environment.base_path) + ")";
}

// ---- Entry points ----

std::shared_ptr<AssetBundle> load(std::shared_ptr<ByteStream> file, std::shared_ptr<UnityEnvironment> environment) {
    if (!environment) environment = std::make_shared<UnityEnvironment>();
    AssetBundle& bundle = environment->load(std::move(file));
    // The aliasing constructor of shared_ptr: the result points at the bundle but owns a share of
    // the environment, so a new environment created above lives as long as the caller's pointer.
    return {std::move(environment), &bundle};
}

std::shared_ptr<Asset> load_from_file(const std::string& name, std::shared_ptr<UnityEnvironment> environment) {
    if (!environment) environment = std::make_shared<UnityEnvironment>();
    Asset& asset = environment->get_asset_by_filename(name);
    return {std::move(environment), &asset};
}

}  // namespace cairn
