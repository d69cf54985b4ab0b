// graftwell-png: the module behind `graftwell-cli mesh --png` and
// `texture --png`. Only its entry points are visible outside it.
#include "cli/png_module.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

#include "preview/mesh_preview.h"

namespace {

void copy_message(std::string_view text, char* message, std::size_t message_size) {
    if (message_size == 0) return;
    const std::size_t length = std::min(text.size(), message_size - 1);
    std::copy_n(text.data(), length, message);
    message[length] = '\0';
}

// Passes `image` as PNG bytes to `sink`; false with the reason in `message`
// when the encoder fails.
bool write_png(const QImage& image, std::string_view what, graftwell_png_sink sink, void* context, char* message,
               std::size_t message_size) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(image)) {
        copy_message("cannot encode " + std::string(what) + " as PNG: " + writer.errorString().toStdString(), message,
                     message_size);
        return false;
    }
    sink(context, buffer.data().constData(), static_cast<std::size_t>(buffer.data().size()));
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool graftwell_mesh_png(const cairn::MeshGeometry* mesh, int pixels,
                                                                          graftwell_png_sink sink, void* context,
                                                                          char* message, std::size_t message_size) {
    // No C++ failure may cross the C boundary: each becomes the message.
    try {
        const QImage image = preview::renderPreview(preview::PreviewMesh(*mesh), QSize(pixels, pixels));
        return write_png(image, "the preview", sink, context, message, message_size);
    } catch (const std::exception& failure) {
        copy_message(std::string("cannot draw the preview: ") + failure.what(), message, message_size);
    } catch (...) {
        copy_message("cannot draw the preview", message, message_size);
    }
    return false;
}

extern "C" __attribute__((visibility("default"))) bool graftwell_rgba_png(const cairn::RgbaImage* image,
                                                                          graftwell_png_sink sink, void* context,
                                                                          char* message, std::size_t message_size) {
    try {
        if (image->width > std::numeric_limits<int>::max() / 4 || image->height > std::numeric_limits<int>::max()) {
            copy_message("cannot write an image of " + std::to_string(image->width) + " x " +
                             std::to_string(image->height) + " pixels: too large for PNG writing",
                         message, message_size);
            return false;
        }
        // A view of the pixels, which the writer only reads.
        const QImage view(image->rgba.data(), static_cast<int>(image->width), static_cast<int>(image->height),
                          static_cast<int>(image->width * 4), QImage::Format_RGBA8888);
        return write_png(view, "the image", sink, context, message, message_size);
    } catch (const std::exception& failure) {
        copy_message(std::string("cannot write the image: ") + failure.what(), message, message_size);
    } catch (...) {
        copy_message("cannot write the image", message, message_size);
    }
    return false;
}
