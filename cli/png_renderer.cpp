#include "cli/png_renderer.hpp"

#include <QLibrary>

#include <array>
#include <string>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"

namespace cli {

PngRenderer::PngRenderer(const std::filesystem::path& directory) {
    const std::filesystem::path path = directory / GRAFTWELL_PNG_MODULE_FILE;
    const auto fail = [&](const QString& reason) {
        throw cairn::FileError("Cannot load the PNG module " + cairn::repr(path.string()) +
                               ", which draws the previews: " + reason.toStdString());
    };
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) fail("no such file");
    // QLibrary leaves the module loaded when it goes, so m_render stays valid
    // for the rest of the process.
    QLibrary library(QString::fromStdString(path.string()));
    if (!library.load()) fail(library.errorString());
    m_render = reinterpret_cast<graftwell_mesh_png_function>(library.resolve(kMeshPngSymbol));
    if (!m_render) fail(QStringLiteral("it has no entry point %1").arg(QLatin1String(kMeshPngSymbol)));
}

QByteArray PngRenderer::render(const cairn::MeshGeometry& mesh, int pixels) const {
    QByteArray bytes;
    std::array<char, 512> message{};
    const auto append = [](void* context, const char* data, std::size_t size) {
        static_cast<QByteArray*>(context)->append(data, static_cast<int>(size));
    };
    if (!m_render(&mesh, pixels, append, &bytes, message.data(), message.size()))
        throw cairn::FileError("The PNG module " + std::string(message.data()));
    return bytes;
}

}  // namespace cli
