/*
 * Loads the PNG module's three entry points once, in the constructor, and wraps each C call so
 * that callers get bytes or an image back and an exception on failure. render and encode share
 * collected, which supplies the sink and the message buffer; read_image has the module fill an
 * image directly.
 */
#include "cli/png_renderer.hpp"

#include <array>
#include <string>

#include "cairn/errors.hpp"

namespace cli {

namespace {

void* png_entry(const std::filesystem::path& directory, const char* symbol) {
    return module_entry(directory, GRAFTWELL_PNG_MODULE_FILE, symbol, "the PNG module");
}

// The bytes that `call(sink, context, message, message_size)` passes to its
// sink; cairn::FileError with its message when it fails.
template <class Call>
cairn::Bytes collected(Call&& call) {
    cairn::Bytes bytes;
    // Zeroed, so it reads as an empty string even if a call fails without writing a message.
    std::array<char, 512> message{};
    // Captures nothing, since only such a lambda converts to the plain function pointer the module
    // takes; the byte buffer travels through context instead.
    const auto append = [](void* context, const char* data, std::size_t size) {
        auto& out = *static_cast<cairn::Bytes*>(context);
        out.insert(out.end(), data, data + size);
    };
    if (!call(append, &bytes, message.data(), message.size()))
        throw cairn::FileError("The PNG module " + std::string(message.data()));
    return bytes;
}

}  // namespace

// Each lookup opens the module again, which yields the same loaded library, and the first one that
// fails throws, so a constructed renderer has all three pointers set.
PngRenderer::PngRenderer(const std::filesystem::path& directory)
    : render_(reinterpret_cast<graftwell_mesh_png_function>(png_entry(directory, kMeshPngSymbol))),
      encode_(reinterpret_cast<graftwell_rgba_png_function>(png_entry(directory, kRgbaPngSymbol))),
      read_image_(reinterpret_cast<graftwell_read_image_function>(png_entry(directory, kReadImageSymbol))) {}

cairn::Bytes PngRenderer::render(const cairn::MeshGeometry& mesh, int pixels) const {
    return collected([&](graftwell_png_sink sink, void* context, char* message, std::size_t size) {
        return render_(&mesh, pixels, sink, context, message, size);
    });
}

cairn::Bytes PngRenderer::encode(const cairn::RgbaImage& image) const {
    return collected([&](graftwell_png_sink sink, void* context, char* message, std::size_t size) {
        return encode_(&image, sink, context, message, size);
    });
}

cairn::RgbaImage PngRenderer::read_image(const std::string& path) const {
    cairn::RgbaImage image;
    std::array<char, 512> message{};
    if (!read_image_(path.c_str(), &image, message.data(), message.size()))
        throw cairn::FormatError(std::string(message.data()));
    return image;
}

}  // namespace cli
