// Loads a bundle from bytes and walks every asset's object table.
#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::tolerate_failures([&] {
        const auto bundle = cairn::load(fuzz::stream_of(data, size));
        for (const auto& asset : bundle->assets) {
            fuzz::tolerate_failures([&] {
                if (asset->is_resource()) return;
                for (cairn::ObjectInfo& info : asset->objects()) (void)info.type();
            });
        }
    });
    return 0;
}
