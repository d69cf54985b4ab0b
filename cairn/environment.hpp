// The asset environment: the registry through which bundles and asset files
// find each other, and the library's two entry points.
//
// Ownership: an environment owns the bundles and assets it registers and the
// files it opened itself; bundles and assets point back to it without owning
// it, so the environment must outlive everything decoded through it. The
// entry points below hand out shared pointers that keep their environment
// alive, which settles that for their callers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cairn/assetbundle.hpp"
#include "cairn/binary_reader.hpp"

namespace cairn {

// Values by key in the order of first registration. Registering a key again
// replaces the value and keeps the key's place.
template <class T>
class Registry {
public:
    using Entry = std::pair<std::string, std::shared_ptr<T>>;

    T* find(std::string_view key) const {
        for (const auto& [k, value] : entries_)
            if (k == key) return value.get();
        return nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, std::shared_ptr<T> value) {
        for (auto& [k, held] : entries_) {
            if (k == key) {
                held = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::move(key), std::move(value));
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

class UnityEnvironment {
public:
    explicit UnityEnvironment(std::string base_path = {});
    UnityEnvironment(const UnityEnvironment&) = delete;
    UnityEnvironment& operator=(const UnityEnvironment&) = delete;
    // Releases every file in `files`; bundles and assets go with it.
    ~UnityEnvironment();

    // Bundles by lower-cased bundle name.
    Registry<AssetBundle> bundles;
    // Assets of loaded bundles by lower-cased asset name; assets opened by
    // file name under that name exactly as asked for.
    Registry<Asset> assets;
    // The directory file names are resolved against; empty for the working
    // directory.
    std::string base_path;
    // The files the environment opened itself, in opening order.
    std::vector<std::shared_ptr<FileStream>> files;
    // Receives the warnings of reading through this environment: things that
    // are odd but not failures, such as a class with no default tree. Unset
    // by default, and warnings then go nowhere.
    std::function<void(std::string_view)> on_warning;

    // Passes `message` to on_warning when one is set.
    void warn(std::string_view message) const;

    // The bundle read from an open file that carries its path name, or the
    // bundle already registered for the same absolute path (the file is then
    // not read). The file stays the caller's.
    AssetBundle& load(std::shared_ptr<ByteStream> file);
    // The bundle read from an open file, loaded beside the bundles already
    // here as the engine loads bundles: FormatError, naming both files and
    // the file name, when it holds a serialized file of a name (in any
    // letter case) that a loaded bundle holds too, and so also for a file
    // loaded twice. Nothing is registered then.
    AssetBundle& load_beside(std::shared_ptr<ByteStream> file);
    // Looks beside every registered bundle for the file of the archive named
    // `name` ("CAB-" and the file's name without its last extension, in any
    // letter case) and loads what it finds.
    void discover(std::string_view name);
    // The asset of a file name found in asset data: registered under that
    // exact name, a regular file inside the base directory, or found by
    // discovery. NotFoundError "No such asset: %r" otherwise; an absolute
    // name or one that climbs out of the base directory with ".." is never
    // opened from disk.
    Asset& get_asset_by_filename(const std::string& name);
    // Registers the assets of every bundle under their lower-cased names
    // where those keys are still free.
    void populate_assets();
    // The asset that an archive URL names (archive:/bundle/asset), or null
    // for an empty URL. UnsupportedError for another scheme or an archive
    // that cannot be found, NotFoundError for an asset the archive lacks.
    Asset* get_asset(std::string_view url);

private:
    // The bundle read from `file`, not registered yet.
    std::shared_ptr<AssetBundle> read_bundle(std::shared_ptr<ByteStream> file);
    // Registers a bundle read by read_bundle and its assets.
    AssetBundle& add(std::shared_ptr<AssetBundle> bundle);

    // Every bundle ever loaded, so that a bundle replaced in `bundles` by a
    // namesake stays alive for the assets and callers still using it.
    std::vector<std::shared_ptr<AssetBundle>> loaded_bundles_;
};

// "UnityEnvironment(base_path='…')"
std::string repr(const UnityEnvironment& environment);

// A path made absolute against the working directory and normalised
// textually (no link followed, letter case kept), without a trailing
// separator. FileError when the working directory cannot be determined.
std::string absolute_form(std::string_view path);

// ---- Entry points ----

// The bundle read from an open file, through `environment` or a new one with
// an empty base path. The result keeps the environment (and so every bundle
// and asset in it) alive; the file stays the caller's.
std::shared_ptr<AssetBundle> load(std::shared_ptr<ByteStream> file,
                                  std::shared_ptr<UnityEnvironment> environment = nullptr);
// The asset of a file name, through get_asset_by_filename of `environment`
// or of a new one with an empty base path, so the name is confined to that
// environment's base directory (the working directory for a new one). The
// result keeps the environment alive.
std::shared_ptr<Asset> load_from_file(const std::string& name, std::shared_ptr<UnityEnvironment> environment = nullptr);

}  // namespace cairn
