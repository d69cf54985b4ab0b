// Mesh previews as PNG files' bytes, drawn by the graftwell-png module, which
// is loaded only here so that graftwell-cli starts without QtGui.
#pragma once

#include <QByteArray>

#include <filesystem>

#include "cairn/mesh_geometry.hpp"
#include "cli/png_module.hpp"
#include "cli/program.hpp"

namespace cli {

class PngRenderer {
public:
    // Loads the module from `directory`. cairn::FileError naming the file
    // looked for and the loader's reason when the module is missing, cannot
    // be loaded or lacks its entry point.
    explicit PngRenderer(const std::filesystem::path& directory = module_directory());

    // The PNG bytes of a `pixels` x `pixels` preview of `mesh`;
    // cairn::FileError with the module's reason when it cannot make them.
    QByteArray render(const cairn::MeshGeometry& mesh, int pixels) const;

private:
    graftwell_mesh_png_function m_render;
};

}  // namespace cli
