// texture_replace make DIR | replace DIR | squish
//
// The whole processes that bench/texture_replace_vs_squish measures:
//   make DIR     writes DIR/donor.bundle, a 2048 x 2048 DXT5 texture with
//                its 12 mips streamed from the bundle's resource file, as
//                engine-built bundles keep large textures;
//   replace DIR  replaces that texture's image with a photo-like picture of
//                the same size (cairn::replace_texture: the mip chain, the
//                DXT5 blocks on all cores, the object encoded anew);
//   squish       compresses the same picture's mip chain with libsquish's
//                own CompressImage at the same setting, level by level.
// Each prints the wall-clock and CPU seconds of its own part (the
// replacement, the compression), besides the whole process's figures that
// the script takes.
#include <squish.h>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "cairn/streams.hpp"
#include "cairn/texture_encode.hpp"
#include "cairn/texture_replace.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/texture_fixture.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSide = 2048;

// Wall-clock and whole-process CPU seconds from its start to `report`.
class Stopwatch {
public:
    Stopwatch() : wall_(now(CLOCK_MONOTONIC)), cpu_(now(CLOCK_PROCESS_CPUTIME_ID)) {}
    void report(const char* what) const {
        std::printf("%s: %.3f s wall, %.3f s CPU\n", what, now(CLOCK_MONOTONIC) - wall_,
                    now(CLOCK_PROCESS_CPUTIME_ID) - cpu_);
    }

private:
    static double now(clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    double wall_, cpu_;
};

// Soft shapes, edges and grain, as a photograph has them.
cairn::RgbaImage photo_like() {
    cairn::RgbaImage image{kSide, kSide, cairn::Bytes(std::size_t{4} * kSide * kSide)};
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const double shade =
                0.5 + 0.3 * std::sin(x / 37.0) * std::cos(y / 53.0) + 0.15 * std::sin((x + 2 * y) / 211.0);
            const int grain = static_cast<int>((x * 2654435761u ^ y * 40503u) % 9) - 4;
            std::uint8_t* p = &image.rgba[(std::size_t{y} * kSide + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(std::clamp(255.0 * shade * (1.0 - 0.2 * c) + grain, 0.0, 255.0));
            p[3] = static_cast<std::uint8_t>(x < y ? 255 : 160 + x % 90);
        }
    return image;
}

int make(const fs::path& dir) {
    fixtures::FixtureTexture texture{.name = "body_albedo",
                                     .format = static_cast<std::int32_t>(fixtures::TextureFormat::DXT5),
                                     .width = kSide,
                                     .height = kSide,
                                     .mips = 12,
                                     .streamed = true};
    texture.image.assign(cairn::texture_chain_bytes(texture.format, kSide, kSide, 12), 0);
    fixtures::write_file(dir / "donor.bundle", fixtures::texture_bundle({texture}));
    return 0;
}

int replace(const fs::path& dir) {
    const auto donor = cairn::load(std::make_shared<cairn::FileStream>((dir / "donor.bundle").string()));
    const cairn::RgbaImage picture = photo_like();
    const Stopwatch watch;
    const cairn::ReplacedTexture replaced = cairn::replace_texture(*donor->assets.front()->objects().find(1), picture);
    watch.report("replace");
    std::printf("%u mips, %zu bytes of image\n", replaced.mips, replaced.image.size());
    return 0;
}

int squish_chain() {
    const cairn::RgbaImage top = photo_like();
    const std::vector<cairn::RgbaImage> lower = cairn::make_lower_mips(top, 12, cairn::MipFilter::linear_light);
    const std::vector<const cairn::RgbaImage*> chain = cairn::mip_chain(top, lower);
    std::size_t total = 0;
    const Stopwatch watch;
    for (const cairn::RgbaImage* level : chain) {
        const int width = static_cast<int>(level->width), height = static_cast<int>(level->height);
        const int flags = squish::kDxt5 | squish::kColourIterativeClusterFit;
        cairn::Bytes blocks(static_cast<std::size_t>(squish::GetStorageRequirements(width, height, flags)));
        squish::CompressImage(level->rgba.data(), width, height, blocks.data(), flags);
        total += blocks.size();
    }
    watch.report("squish");
    std::printf("%zu levels, %zu bytes of image\n", chain.size(), total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 3) return make(argv[2]);
    if (mode == "replace" && argc == 3) return replace(argv[2]);
    if (mode == "squish" && argc == 2) return squish_chain();
    std::fprintf(stderr, "usage: texture_replace make DIR | replace DIR | squish\n");
    return 2;
}
