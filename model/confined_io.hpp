// The file access that assimp gets while it reads a model: reading only, and
// only the model itself and files in its folder or below. A glTF file names
// its buffers by URI, an OBJ file its material library by path; a hostile
// model could otherwise make its vertex data out of any file the user can
// read (`"uri": "/home/user/.ssh/id_rsa"` or `"../../secret"`).
#pragma once

#include <assimp/DefaultIOSystem.h>

#include <filesystem>

namespace model {

class ConfinedIoSystem : public Assimp::DefaultIOSystem {
public:
    // Files in the folder that holds `model_file`, or below it, may be read.
    explicit ConfinedIoSystem(const std::filesystem::path& model_file);

    bool Exists(const char* file) const override;
    Assimp::IOStream* Open(const char* file, const char* mode) override;

private:
    bool allowed(const char* file) const;

    std::filesystem::path folder_;
};

}  // namespace model
