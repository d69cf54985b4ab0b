// Opening what a subcommand is given: a bundle file, or a plain serialized
// asset file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "cairn/object_info.hpp"

namespace cli {

struct OpenedFile {
    // Null for a plain serialized file.
    std::shared_ptr<cairn::AssetBundle> bundle;
    // The bundle's asset files, or the one plain file. Each keeps what it
    // reads from alive.
    std::vector<std::shared_ptr<cairn::Asset>> assets;
};

// The object's m_Name, read from its leading fields so that an object whose
// other fields fail still shows its name; empty when even that fails.
std::string object_name(const cairn::ObjectInfo& info);

// Loads a bundle through the library's entry point, and any other file as a
// plain serialized file through load_from_file in an environment of its
// directory, where the files it refers to are looked up. The environment
// passes the reader's warnings to `on_warning`. Failures of the file
// propagate. A bundle is loaded into `bundles` instead when one is given,
// beside the bundles already there, as the engine loads them: FormatError
// when it holds a serialized file of a name that one of them holds.
OpenedFile open_file(const std::string& path, std::function<void(std::string_view)> on_warning = {},
                     std::shared_ptr<cairn::UnityEnvironment> bundles = nullptr);

}  // namespace cli
