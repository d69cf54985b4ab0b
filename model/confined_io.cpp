/*
 * Resolves a requested path and compares it with the model's folder before assimp's default file
 * access sees it.
 */
#include "model/confined_io.hpp"

#include <string_view>

namespace model {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::weakly_canonical(fs::absolute(path, error), error);
    // An empty path stands for failure, and holds refuses it.
    return error ? fs::path() : absolute;
}

}  // namespace

ModelFolder::ModelFolder(const fs::path& model_file) : folder_(resolved(model_file).parent_path()) {}

bool ModelFolder::holds(const fs::path& file) const {
    if (folder_.empty()) return false;
    const fs::path path = resolved(file);
    if (path.empty()) return false;
    const fs::path inside = path.lexically_relative(folder_);
    // Compared by component: from /m, /m/tex/a.bin gives tex/a.bin and passes, while /n/a.bin
    // gives ../n/a.bin and fails.
    return !inside.empty() && *inside.begin() != "..";
}

ConfinedIoSystem::ConfinedIoSystem(const fs::path& model_file) : folder_(model_file) {}

bool ConfinedIoSystem::Exists(const char* file) const { return allowed(file) && DefaultIOSystem::Exists(file); }

Assimp::IOStream* ConfinedIoSystem::Open(const char* file, const char* mode) {
    const std::string_view wanted = mode == nullptr ? "rb" : mode;
    // A refused open returns null; an accepted mode, even "rt", becomes "rb".
    if (wanted.find_first_of("wa+") != std::string_view::npos || !allowed(file)) return nullptr;
    return DefaultIOSystem::Open(file, "rb");
}

}  // namespace model
