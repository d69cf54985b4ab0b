// The entry points of graftwell-png, the loadable module that draws mesh
// previews, writes images as PNG and reads image files with QtGui. graftwell-cli loads it only
// for `mesh --png` and `texture --png`, so that the program itself starts
// without the GUI libraries; the module and the program are built from the
// same sources, so the mesh passes as a cairn::MeshGeometry and the image as
// a cairn::RgbaImage.
#pragma once

#include <cstddef>

#include "cairn/mesh_geometry.hpp"
#include "cairn/texture_decode.hpp"

extern "C" {

// Receives the PNG file's bytes.
typedef void (*graftwell_png_sink)(void* context, const char* data, std::size_t size);

// Draws `mesh` into a `pixels` x `pixels` preview and passes its PNG bytes
// to `sink` with `context`. Returns true when done; otherwise false with
// the reason in `message` (cut to `message_size` bytes, ending in a zero).
typedef bool (*graftwell_mesh_png_function)(const cairn::MeshGeometry* mesh, int pixels, graftwell_png_sink sink,
                                            void* context, char* message, std::size_t message_size);

// Passes the PNG bytes of `image` (RGBA, top row first) to `sink` with
// `context`; the result and `message` as above.
typedef bool (*graftwell_rgba_png_function)(const cairn::RgbaImage* image, graftwell_png_sink sink, void* context,
                                            char* message, std::size_t message_size);

// Reads the image file at `path` (UTF-8) into `image` (RGBA, top row
// first); the result and `message` as above.
typedef bool (*graftwell_read_image_function)(const char* path, cairn::RgbaImage* image, char* message,
                                              std::size_t message_size);
}

namespace cli {

// The name the module exports its graftwell_mesh_png_function under.
inline constexpr const char* kMeshPngSymbol = "graftwell_mesh_png";
// The name the module exports its graftwell_rgba_png_function under.
inline constexpr const char* kRgbaPngSymbol = "graftwell_rgba_png";
// The name the module exports its graftwell_read_image_function under.
inline constexpr const char* kReadImageSymbol = "graftwell_read_image";

}  // namespace cli
