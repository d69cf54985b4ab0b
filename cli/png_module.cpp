// graftwell-png: the module behind `graftwell-cli mesh --png`. Only its
// entry point is visible outside it.
#include "cli/png_module.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <exception>
#include <string_view>

#include "preview/mesh_preview.h"

namespace {

void copy_message(std::string_view text, char* message, std::size_t message_size) {
    if (message_size == 0) return;
    const std::size_t length = std::min(text.size(), message_size - 1);
    std::copy_n(text.data(), length, message);
    message[length] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool graftwell_mesh_png(const cairn::MeshGeometry* mesh, int pixels,
                                                                          graftwell_png_sink sink, void* context,
                                                                          char* message, std::size_t message_size) {
    // No C++ failure may cross the C boundary: each becomes the message.
    try {
        const QImage image = preview::renderPreview(preview::PreviewMesh(*mesh), QSize(pixels, pixels));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "PNG");
        if (!writer.write(image)) {
            copy_message("cannot encode the preview as PNG: " + writer.errorString().toStdString(), message,
                         message_size);
            return false;
        }
        sink(context, buffer.data().constData(), static_cast<std::size_t>(buffer.data().size()));
        return true;
    } catch (const std::exception& failure) {
        copy_message(std::string("cannot draw the preview: ") + failure.what(), message, message_size);
    } catch (...) {
        copy_message("cannot draw the preview", message, message_size);
    }
    return false;
}
