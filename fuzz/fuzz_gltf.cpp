// A glTF model, binary or text, read from a file of the input's bytes in a
// folder of its own, so that the buffer files it names resolve to nothing
// but itself.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fuzz_common.hpp"
#include "model/model_file.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of this process, removed at its end.
struct InputFolder {
    fs::path path = fs::temp_directory_path() / ("graftwell-fuzz-gltf-" + std::to_string(::getpid()));
    InputFolder() { fs::create_directories(path); }
    ~InputFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputFolder folder;
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const fs::path file = folder.path / (binary ? "input.glb" : "input.gltf");
    // The other name's file is an earlier input's, which this one's buffer
    // URIs could otherwise read.
    std::error_code ignored;
    fs::remove(folder.path / (binary ? "input.gltf" : "input.glb"), ignored);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Both ways of placing the vertices, by the input's last byte.
    const bool bake = size > 0 && (data[size - 1] & 1) != 0;
    fuzz::tolerate_failures([&] { (void)model::read_model(file, {.bake_transforms = bake}); });
    return 0;
}
