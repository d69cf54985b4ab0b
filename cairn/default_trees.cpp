#include "cairn/default_trees.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <charconv>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

#include "cairn/asset.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/errors.hpp"
#include "cairn/formats.hpp"
#include "cairn/resources.hpp"
#include "cairn/type_names.hpp"

namespace cairn {

namespace {

constexpr std::array kSets{
    DefaultTreeSet{"5.6.7f1", "structs-5.6.7f1.dat"},
    DefaultTreeSet{"2018.4.36f1", "structs.dat"},
};
// The set of the release the game's bundles are built with.
constexpr std::size_t kGameReleaseSet = 1;

// Releases named by year (2017.1 on) put out this many minor releases a
// year, give or take one; the steps between families are counted so.
constexpr std::int64_t kReleasesPerYear = 4;
constexpr std::uint32_t kFirstYear = 2017;
// The last family numbered the old way, 5.6, is followed by 2017.1.
constexpr std::int64_t kLastOldStyleStep = 5 * 10 + 6;

// Reads a decimal number at the start of `text` and the one separator after
// it; nothing when `text` does not start with a digit.
std::optional<std::uint32_t> take_number(std::string_view& text) {
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty()) text.remove_prefix(1);
    return number;
}

// The position of a version's release family (its major and minor number)
// on the engine's release line: 4.x and 5.x count by minor number (5.6 is
// 56), then 2017.1 follows 5.6 and each later family is one step on.
// Nothing for a version without both numbers.
std::optional<std::int64_t> release_step(std::string_view version) {
    const auto major = take_number(version);
    const auto minor = major ? take_number(version) : std::nullopt;
    if (!minor) return std::nullopt;
    if (*major < kFirstYear) return std::int64_t{*major} * 10 + std::min<std::uint32_t>(*minor, 9);
    return kLastOldStyleStep + (std::int64_t{*major} - kFirstYear) * kReleasesPerYear +
           std::max<std::uint32_t>(*minor, 1);
}

std::size_t index_of(const DefaultTreeSet& set) {
    for (std::size_t i = 0; i < kSets.size(); ++i)
        if (&kSets[i] == &set) return i;
    throw NotFoundError("No default tree set for release " + repr(set.release) + " in " + repr(set.file_name));
}

// A table filled once per process; see default_type_metadata.
struct LoadedOnce {
    std::once_flag once;
    std::unique_ptr<TypeMetadata> metadata;
};

const TypeMetadata& load_once(LoadedOnce& slot, const std::function<void(TypeMetadata&)>& fill) {
    std::exception_ptr failure;
    std::call_once(slot.once, [&] {
        // Registered before filling, so that a failed fill is not retried:
        // later calls get what was filled.
        slot.metadata = std::make_unique<TypeMetadata>(nullptr);
        try {
            fill(*slot.metadata);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return *slot.metadata;
}

// The path ID a pointer ends with.
constexpr std::string_view kPathIdName = "m_PathID";
constexpr std::string_view kNarrowPathIdType = "SInt32";
constexpr std::int32_t kNarrowPathIdBytes = 4;

// Lays a tree out as files with 32-bit path IDs store it: every pointer's
// path ID shrinks to 4 bytes, and every fixed size around it by as much.
// Returns by how many bytes the node shrank.
std::int32_t narrow_path_ids(TypeTree& node) {
    std::int32_t shrink = 0;
    if (type_name(node).starts_with(kPointerPrefix)) {
        for (auto& child : node.children) {
            if (field_name(child) != kPathIdName || child.size <= kNarrowPathIdBytes) continue;
            shrink += child.size - kNarrowPathIdBytes;
            child.type = std::string(kNarrowPathIdType);
            child.size = kNarrowPathIdBytes;
        }
    } else {
        for (auto& child : node.children) shrink += narrow_path_ids(child);
    }
    if (node.size > 0) node.size -= shrink;
    return shrink;
}

}  // namespace

std::span<const DefaultTreeSet> default_tree_sets() { return kSets; }

const DefaultTreeSet& game_release_tree_set() { return kSets[kGameReleaseSet]; }

const DefaultTreeSet& default_tree_set(std::string_view engine_version) {
    const auto step = release_step(engine_version);
    if (!step) return game_release_tree_set();
    // The nearest set; of two as near, the newer.
    const DefaultTreeSet* chosen = &kSets.front();
    std::int64_t chosen_distance = std::numeric_limits<std::int64_t>::max();
    for (const auto& set : kSets) {
        const std::int64_t distance = std::abs(*release_step(set.release) - *step);
        if (distance <= chosen_distance) {
            chosen = &set;
            chosen_distance = distance;
        }
    }
    return *chosen;
}

const TypeMetadata& default_type_metadata(const DefaultTreeSet& set) {
    static std::array<LoadedOnce, kSets.size()> loaded;
    return load_once(loaded.at(index_of(set)), [&](TypeMetadata& metadata) {
        BinaryReader reader(std::make_shared<FileStream>(get_resource(set.file_name).string()), Endian::Little);
        metadata.load(reader, TypeMetadata::default_format);
    });
}

const TypeMetadata& default_type_metadata_with_32bit_path_ids(const DefaultTreeSet& set) {
    static std::array<LoadedOnce, kSets.size()> loaded;
    return load_once(loaded.at(index_of(set)), [&](TypeMetadata& metadata) {
        metadata = default_type_metadata(set);
        for (auto& [class_id, tree] : metadata.type_trees) {
            auto narrowed = std::make_shared<TypeTree>(*tree);
            narrow_path_ids(*narrowed);
            tree = std::move(narrowed);
        }
    });
}

std::string_view engine_version_of(const Asset& asset) {
    const std::string_view own = string_bytes(asset.tree.generator_version);
    if (!own.empty() || !asset.bundle) return own;
    return string_bytes(asset.bundle->generator_version);
}

const TypeMetadata& default_type_metadata(const Asset& asset) {
    const DefaultTreeSet& set = default_tree_set(engine_version_of(asset));
    if (formats::has_64bit_object_ids(asset.format)) return default_type_metadata(set);
    return default_type_metadata_with_32bit_path_ids(set);
}

std::shared_ptr<const TypeTree> default_tree_for(const Asset& asset, std::int32_t class_id) {
    const auto& trees = default_type_metadata(asset).type_trees;
    const auto found = trees.find(class_id);
    return found == trees.end() ? nullptr : found->second;
}

}  // namespace cairn
