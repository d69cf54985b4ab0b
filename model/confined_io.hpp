// The file access that a model's reader gets: reading only, and only the
// model itself and files in its folder or below. A glTF file names its
// buffers by URI, an OBJ file its material library by path; a hostile model
// could otherwise make its vertex data out of any file the user can read
// (`"uri": "/home/user/.ssh/id_rsa"` or `"../../secret"`).
#pragma once

#include <assimp/DefaultIOSystem.h>

#include <filesystem>

namespace model {

// The folder that holds a model file, with symbolic links resolved.
class ModelFolder {
public:
    explicit ModelFolder(const std::filesystem::path& model_file);

    const std::filesystem::path& path() const { return folder_; }
    // Whether `file`, with its symbolic links and ".." resolved, lies in the
    // folder or below it.
    bool holds(const std::filesystem::path& file) const;

private:
    std::filesystem::path folder_;
};

// assimp's file access, confined to the model's folder.
class ConfinedIoSystem : public Assimp::DefaultIOSystem {
public:
    explicit ConfinedIoSystem(const std::filesystem::path& model_file);

    bool Exists(const char* file) const override;
    Assimp::IOStream* Open(const char* file, const char* mode) override;

private:
    bool allowed(const char* file) const { return file != nullptr && folder_.holds(file); }

    ModelFolder folder_;
};

}  // namespace model
