// glTF 2.0 models (.gltf text, .glb binary) read with tinygltf: no image is
// decoded, and no file is read but the model and the buffers it names in its
// own folder.
#pragma once

#include <filesystem>
#include <string>

#include "model/model_file.hpp"

namespace model {

// read_model's work for a glTF file that exists, is a regular file and is
// not empty; `shown` is its name as messages show it.
ModelFile read_gltf(const std::filesystem::path& file, const std::string& shown, const ReadModelOptions& options);

}  // namespace model
