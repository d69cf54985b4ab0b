// Type metadata and type trees on their own. The first byte picks the
// serialized-file format (its low five bits) and the byte order (its top
// bit); the rest is the type metadata section.
#include "cairn/type.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint32_t format = data[0] & 0x1F;
    const auto endian = (data[0] & 0x80) ? cairn::Endian::Big : cairn::Endian::Little;
    fuzz::tolerate_failures([&] {
        cairn::BinaryReader reader(fuzz::stream_of(data + 1, size - 1), endian);
        cairn::TypeMetadata metadata(nullptr);
        metadata.load(reader, format);
        for (const auto& [class_id, tree] : metadata.type_trees) (void)cairn::repr(*tree);
    });
    return 0;
}
