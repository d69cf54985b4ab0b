// Pictures of a mesh without a GPU: a small depth-tested triangle rasterizer
// that draws a shaded, outlined view of a mesh into a QImage, fit to the
// mesh's bounds and seen from a chosen direction. It needs no window system,
// so it draws under the offscreen platform, in tests and from the command
// line alike.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <array>
#include <cstdint>
#include <vector>

#include "cairn/mesh_geometry.hpp"

namespace preview {

// Where the mesh is seen from, in degrees, and how near.
struct ViewAngles {
    // Turn about the vertical axis: 0 looks at the mesh's front (its +Z
    // side, where the engine's models face), 90 at its +X side.
    float yaw = 35.0f;
    // Height above the horizon, kept within -89 to 89.
    float pitch = 25.0f;
    // 1 fits the mesh's bounding sphere into the picture; 2 shows it twice
    // as large.
    float zoom = 1.0f;
};

struct PreviewStyle {
    QColor background{42, 42, 42};
    QColor surface{196, 204, 220};
    QColor outline{12, 12, 12};
};

// A mesh made ready to draw many times (as a view does while it turns):
// its triangles and the sphere around its finite positions.
class PreviewMesh {
public:
    PreviewMesh() = default;
    explicit PreviewMesh(const cairn::MeshGeometry& mesh);

    bool isEmpty() const { return m_triangles.empty(); }
    std::size_t triangleCount() const { return m_triangles.size(); }

    const std::vector<cairn::Vector3>& positions() const { return m_positions; }
    const std::vector<std::array<std::uint32_t, 3>>& triangles() const { return m_triangles; }
    const cairn::Vector3& center() const { return m_center; }
    float radius() const { return m_radius; }

private:
    std::vector<cairn::Vector3> m_positions;
    std::vector<std::array<std::uint32_t, 3>> m_triangles;
    cairn::Vector3 m_center;
    float m_radius = 1.0f;
};

// The mesh drawn into a picture of `size` pixels: flat-shaded faces lit
// from the viewer's upper left (both sides alike, since meshes need not be
// closed), nearer faces hiding farther ones, a one-pixel outline around the
// silhouette and along depth jumps. An empty mesh gives the background.
// Drawing stops after testing 256 times the picture's pixels, far beyond
// what real meshes need, so that no mesh can keep it busy for long.
QImage renderPreview(const PreviewMesh& mesh, QSize size, const ViewAngles& view = {}, const PreviewStyle& style = {});

}  // namespace preview
