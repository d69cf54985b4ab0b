// Writes a mech-like bundle whose 21.7 MB (of 2^20 bytes) of serialized
// meshes sit in one LZMA block, as the engine writes an LZMA bundle: the
// case of a large bundle that the corpus lacks, for measuring
// `graftwell-cli inspect` against bare block decoding
// (bench/inspect_vs_decode).
#include <exception>
#include <iostream>
#include <string>

#include "fixtures/mech_bundle.hpp"

namespace {

constexpr int kMeshes = 42;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: make_lzma_bundle FILE\n";
        return 64;
    }
    fixtures::MechBundle bundle;
    bundle.asset_name = "CAB-lzma";
    bundle.compression = fixtures::CompressionType::LZMA;
    for (int i = 0; i < kMeshes; ++i)
        bundle.meshes.push_back({"mech_part" + std::to_string(i), fixtures::kBodyPartGeometry});
    try {
        bundle.write(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "make_lzma_bundle: " << e.what() << '\n';
        return 1;
    }
}
