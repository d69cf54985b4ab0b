// The library's default type trees, for files that carry none of their own
// (player data such as level0 and sharedassets0.assets). Object layouts change
// between engine releases, so there is one set per release family, each in a
// data file of its own, and a file is read by the set nearest its own release.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "cairn/type.hpp"

namespace cairn {

class Asset;

// One set of default trees: the trees of one engine release, in a data file
// of the resource directory in the layout of TypeMetadata::default_format.
struct DefaultTreeSet {
    std::string_view release;
    std::string_view file_name;
};

// Every set, oldest release first.
std::span<const DefaultTreeSet> default_tree_sets();

// The set for a file written by `engine_version` ("5.6.7f1", "2018.3.3f1"):
// the one whose release family (major and minor number) is nearest the
// file's on the engine's release line, the newer of two as near. A version
// without a release number ("5.x.x", empty) gets the game's set.
const DefaultTreeSet& default_tree_set(std::string_view engine_version);

// The set of the release the game's bundles are built with (2018.4).
const DefaultTreeSet& game_release_tree_set();

// The type metadata of a set (one of default_tree_sets(), else
// NotFoundError), read from its data file at the first call. When that read
// fails the call fails, and later calls return the partly filled table
// without reading again.
const TypeMetadata& default_type_metadata(const DefaultTreeSet& set);

// The engine release that wrote an asset file: the one its type metadata
// names, else its bundle's generator version; empty when neither says.
std::string_view engine_version_of(const Asset& asset);

// The same set as files with 32-bit path IDs in their object data (formats
// before 14) lay it out: the dumps' pointers hold 64-bit ones.
const TypeMetadata& default_type_metadata_with_32bit_path_ids(const DefaultTreeSet& set);

// The default metadata for an asset, by the release that wrote it and the
// width of its path IDs.
const TypeMetadata& default_type_metadata(const Asset& asset);
// The default tree of a class for an asset; null when its set has none.
std::shared_ptr<const TypeTree> default_tree_for(const Asset& asset, std::int32_t class_id);

}  // namespace cairn
