// graftwell-png: the module behind `graftwell-cli mesh --png` and
// `texture --png`. Only its entry points are visible outside it.
#include "cli/png_module.hpp"

#include <QImage>
#include <QString>
#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

#include "preview/mesh_preview.h"
#include "preview/texture_image.h"

namespace {

// Cuts the text to fit and always ends it with a zero, unless the buffer has no room even for
// that: with 512 bytes, at most 511 of the text are kept.
void copy_message(std::string_view text, char* message, std::size_t message_size) {
    if (message_size == 0) return;
    const std::size_t length = std::min(text.size(), message_size - 1);
    std::copy_n(text.data(), length, message);
    message[length] = '\0';
}

// Passes `image` as PNG bytes to `sink`.
void write_png(const QImage& image, graftwell_png_sink sink, void* context) {
    const cairn::Bytes png = preview::pngBytesOf(image);
    // The bytes belong to this function and are gone once it returns, so the sink must copy what
    // it wants to keep.
    sink(context, reinterpret_cast<const char*>(png.data()), png.size());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool graftwell_mesh_png(const cairn::MeshGeometry* mesh, int pixels,
                                                                          graftwell_png_sink sink, void* context,
                                                                          char* message, std::size_t message_size) {
    // No C++ failure may cross the C boundary: each becomes the message.
    try {
        // Drawing, encoding and the sink call all run inside the try, so a failure thrown by the
        // sink, such as running out of memory while it appends, also becomes a message.
        write_png(preview::renderPreview(preview::PreviewMesh(*mesh), QSize(pixels, pixels)), sink, context);
        return true;
    } catch (const std::exception& failure) {
        copy_message(std::string("cannot draw the preview: ") + failure.what(), message, message_size);
    } catch (...) {
        // Catches what does not derive from std::exception and so has no text to add.
        copy_message("cannot draw the preview", message, message_size);
    }
    return false;
}

// The C linkage keeps the exported name unmangled, and the default visibility lets dlsym find it;
// the name must stay equal to kRgbaPngSymbol, and the parameters must match
// graftwell_rgba_png_function, because the loader casts without checking.
extern "C" __attribute__((visibility("default"))) bool graftwell_rgba_png(const cairn::RgbaImage* image,
                                                                          graftwell_png_sink sink, void* context,
                                                                          char* message, std::size_t message_size) {
    try {
        write_png(preview::imageOf(*image), sink, context);
        return true;
    } catch (const std::exception& failure) {
        copy_message(std::string("cannot write the image: ") + failure.what(), message, message_size);
    } catch (...) {
        copy_message("cannot write the image", message, message_size);
    }
    // Reached only from a handler, when the message has been filled in.
    return false;
}

extern "C" __attribute__((visibility("default"))) bool graftwell_read_image(const char* path, cairn::RgbaImage* image,
                                                                            char* message, std::size_t message_size) {
    try {
        *image = preview::readImageFile(QString::fromUtf8(path));
        // The caller's image is assigned only after the file has been read, so a failed read does
        // not touch it.
        return true;
    } catch (const std::exception& failure) {
        // Passed on without a prefix, unlike in the two functions above: the caller uses this text
        // as its whole error message.
        copy_message(failure.what(), message, message_size);
    } catch (...) {
        copy_message("cannot read the image", message, message_size);
    }
    return false;
}
