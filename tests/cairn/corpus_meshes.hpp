// The Mesh objects of the real files in ../shared/corpus, for tests that run
// over all of them and skip when the corpus is absent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "cairn/asset.hpp"
#include "cairn/environment.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/object_info.hpp"
#include "cairn/streams.hpp"

namespace corpus {

inline std::filesystem::path directory() { return std::filesystem::path(GRAFTWELL_SHARED_DIR) / "corpus"; }

inline bool present() { return std::filesystem::exists(directory() / "MANIFEST.tsv"); }

// Calls `visit`(file name, bundle) for every bundle of the corpus, in
// order of name.
inline void for_each_bundle(const std::function<void(const std::string&, const cairn::AssetBundle&)>& visit) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory())) files.push_back(entry.path());
    std::ranges::sort(files);
    for (const auto& path : files) {
        auto file = std::make_shared<cairn::FileStream>(path.string());
        if (!cairn::is_bundle_file(*file)) continue;
        testing::internal::CaptureStderr();  // the warnings of types without trees
        const auto bundle = cairn::load(file);
        testing::internal::GetCapturedStderr();
        visit(path.filename().string(), *bundle);
    }
}

// The Mesh objects of the bundle's serialized files.
inline std::vector<const cairn::ObjectInfo*> meshes_of(const cairn::AssetBundle& bundle) {
    std::vector<const cairn::ObjectInfo*> meshes;
    for (const auto& asset : bundle.assets) {
        if (asset->is_resource()) continue;
        for (const cairn::ObjectInfo& info : asset->objects())
            if (info.type() == "Mesh") meshes.push_back(&info);
    }
    return meshes;
}

// Calls `visit`(file name, mesh) for every Mesh object of every bundle.
inline void for_each_mesh(const std::function<void(const std::string&, const cairn::ObjectInfo&)>& visit) {
    for_each_bundle([&](const std::string& file, const cairn::AssetBundle& bundle) {
        for (const cairn::ObjectInfo* info : meshes_of(bundle)) visit(file, *info);
    });
}

}  // namespace corpus
