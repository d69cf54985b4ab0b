#include "cli/png_renderer.hpp"

#include <array>
#include <string>

#include "cairn/errors.hpp"

namespace cli {

PngRenderer::PngRenderer(const std::filesystem::path& directory)
    : m_render(reinterpret_cast<graftwell_mesh_png_function>(
          module_entry(directory, GRAFTWELL_PNG_MODULE_FILE, kMeshPngSymbol, "the PNG module"))) {}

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
