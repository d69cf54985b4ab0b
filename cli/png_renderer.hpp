// PNG files' bytes made by the graftwell-png module (mesh previews and
// decoded images), and image files read by it. The module is loaded only here, so that graftwell-cli
// starts without QtGui.
#pragma once

#include <filesystem>

#include "cairn/mesh_geometry.hpp"
#include "cairn/repr.hpp"
#include "cairn/texture_decode.hpp"
#include "cli/png_module.hpp"
#include "cli/program.hpp"

namespace cli {

class PngRenderer {
public:
    // Loads the module from `directory`. cairn::FileError naming the file
    // looked for and the loader's reason when the module is missing, cannot
    // be loaded or lacks its entry points.
    explicit PngRenderer(const std::filesystem::path& directory = module_directory());

    // The PNG bytes of a `pixels` x `pixels` preview of `mesh`;
    // cairn::FileError with the module's reason when it cannot make them.
    cairn::Bytes render(const cairn::MeshGeometry& mesh, int pixels) const;
    // The PNG bytes of `image`, with the same failure.
    cairn::Bytes encode(const cairn::RgbaImage& image) const;
    // The image file at `path` (PNG, JPEG, TGA, …) as RGBA pixels, the top
    // row first; cairn::FormatError with the module's reason when it cannot
    // be read.
    cairn::RgbaImage read_image(const std::string& path) const;

private:
    graftwell_mesh_png_function render_;
    graftwell_rgba_png_function encode_;
    graftwell_read_image_function read_image_;
};

}  // namespace cli
