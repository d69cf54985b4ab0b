// The inventory of a bundle: meshes, manifest and the prefab walk behind
// every manifest entry. The inventory opens bundles by path, so each input
// is written to a file of this process's own first.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "remap/inventory.h"
#include "fuzz_common.hpp"

namespace {

const std::filesystem::path& input_path() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("graftwell-fuzz-inventory-" + std::to_string(getpid()));
    return path;
}

void write_input(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(input_path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write_input(data, size);
    fuzz::tolerate_failures([&] {
        AssetData inventory(QStringLiteral("Mesh"), QString::fromStdString(input_path().string()));
        inventory.load();
        if (!inventory.bundleManifest) return;
        for (const ManifestEntry& entry : *inventory.bundleManifest)
            fuzz::tolerate_failures([&] { (void)entry.getMap(); });
    });
    return 0;
}
