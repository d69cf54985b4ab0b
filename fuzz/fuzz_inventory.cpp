// The inventory of a bundle: meshes with the blank of each, manifest and the
// prefab walk behind every manifest entry, read from the input in memory.
#include "fuzz_common.hpp"
#include "remap/inventory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::tolerate_failures([&] {
        const auto inventory = Inventory::load(fuzz::stream_of(data, size), {.makeBlanks = true});
        if (!inventory->manifest()) return;
        for (const ManifestEntry& entry : *inventory->manifest())
            fuzz::tolerate_failures([&] { (void)entry.getMap(); });
    });
    return 0;
}
