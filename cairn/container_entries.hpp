// Reading an AssetBundle object's name and its container (m_Container, the
// asset path and asset of every entry) without building the rest: a
// bundle of thousands of assets has as many entries, and of each one's
// asset info only the pointer to the asset is used.
#pragma once

#include <optional>
#include <vector>

#include "cairn/value.hpp"

namespace cairn {

class ObjectInfo;

// One container entry: its asset path's bytes as stored (UTF-8, unchecked)
// and its asset pointer, absent for a null pointer.
struct ContainerEntry {
    Bytes path;
    std::optional<ObjectPointer> asset;
};

struct AssetBundleIndex {
    // The object decoded with only its m_AssetBundleName and m_Container
    // fields.
    ObjectValue object;
    // When the container's elements are pairs of a path string and a plain
    // record with one "asset" pointer, each element's path and asset in
    // order, and the container in `object` holds nothing for each;
    // otherwise absent, and the container in `object` holds the elements as
    // decoded.
    std::optional<std::vector<ContainerEntry>> entries;
};

// The AssetBundle object read from its asset file. The whole object is
// walked by its tree as ObjectInfo::read() decodes it, with the same checks
// and failures in the same context, but only the two fields become values,
// and of an entry's asset info only its asset.
AssetBundleIndex read_asset_bundle_index(const ObjectInfo& info);

}  // namespace cairn
