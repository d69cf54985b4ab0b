#include "preview/mesh_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace preview {

namespace {

using cairn::Vector3;

// Share of the picture's shorter side that the bounding sphere's diameter
// takes at zoom 1, leaving a margin.
constexpr float kFillShare = 0.9f;
constexpr float kMaxPitch = 89.0f;
// Light: a share from all sides, the rest from the viewer's upper left.
constexpr float kAmbient = 0.22f;
constexpr Vector3 kLightDirection{-0.40f, 0.55f, 0.73f};
// A depth step between neighbouring pixels of more than this share of the
// sphere's radius is drawn as an outline.
constexpr float kDepthEdgeShare = 0.06f;
// Projected coordinates beyond this many pixels are not drawn; it keeps
// every conversion to int in range, whatever the positions hold.
constexpr float kMaxScreenCoordinate = 1.0e6f;
// Pixels a picture may test against its triangles, as a multiple of its
// own pixels. Real meshes cover each pixel a few times; a hostile one of
// many picture-filling triangles stops drawing here instead of taking
// minutes.
constexpr std::int64_t kPixelTestsPerPixel = 256;

Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 normalized(const Vector3& v) {
    const float length = std::sqrt(dot(v, v));
    return length > 0 ? Vector3{v.x / length, v.y / length, v.z / length} : v;
}

bool isFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The camera's axes in model space: right and up on the picture, and
// `toViewer`, from the mesh towards the viewer. The engine's coordinates are
// left-handed (x right, y up, z forward), so right is up × forward.
struct Camera {
    Vector3 right, up, toViewer;
};

Camera cameraFor(const ViewAngles& view) {
    const float degrees = std::numbers::pi_v<float> / 180.0f;
    const float yaw = view.yaw * degrees;
    const float pitch = std::clamp(view.pitch, -kMaxPitch, kMaxPitch) * degrees;
    const Vector3 toViewer{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    const Vector3 forward{-toViewer.x, -toViewer.y, -toViewer.z};
    const Vector3 right = normalized(cross({0, 1, 0}, forward));
    return {right, cross(forward, right), toViewer};
}

// A vertex on the picture: pixel position and depth (larger is nearer).
struct ScreenVertex {
    float x, y, depth;
    bool drawable;
};

QRgb shaded(const QColor& color, float light) {
    const auto channel = [light](int value) { return std::clamp(static_cast<int>(value * light + 0.5f), 0, 255); };
    return qRgb(channel(color.red()), channel(color.green()), channel(color.blue()));
}

class Rasterizer {
public:
    Rasterizer(QSize size, const PreviewStyle& style)
        : m_width(size.width()),
          m_height(size.height()),
          m_style(style),
          m_image(size, QImage::Format_RGB32),
          m_depth(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height),
                  -std::numeric_limits<float>::infinity()),
          m_pixelTestsLeft(kPixelTestsPerPixel * static_cast<std::int64_t>(m_depth.size())) {
        m_image.fill(style.background);
    }

    bool exhausted() const { return m_pixelTestsLeft <= 0; }

    // Fills the triangle's pixels (centres inside it, either winding) that
    // are nearer than what is there.
    void fill(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, QRgb color) {
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (!(std::abs(area) > 0)) return;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(m_width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(m_height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        if (x0 > x1 || y0 > y1) return;
        m_pixelTestsLeft -= static_cast<std::int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
        const float inverse = 1.0f / area;
        for (int y = y0; y <= y1; ++y) {
            const float py = static_cast<float>(y) + 0.5f;
            auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            float* depthRow = &m_depth[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width)];
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                const float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) * inverse;
                const float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) * inverse;
                const float wc = 1.0f - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0) continue;
                const float depth = wa * a.depth + wb * b.depth + wc * c.depth;
                if (depth <= depthRow[x]) continue;
                depthRow[x] = depth;
                row[x] = color;
            }
        }
    }

    // Marks covered pixels next to the background or to a depth jump.
    void outline(float depthStep) {
        const QRgb color = m_style.outline.rgb();
        std::vector<bool> edge(m_depth.size(), false);
        const auto at = [this](int x, int y) {
            return m_depth[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                           static_cast<std::size_t>(x)];
        };
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const float depth = at(x, y);
                if (std::isinf(depth)) continue;
                const auto differs = [&](int nx, int ny) {
                    if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) return false;
                    return std::abs(at(nx, ny) - depth) > depthStep;
                };
                if (differs(x - 1, y) || differs(x + 1, y) || differs(x, y - 1) || differs(x, y + 1))
                    edge[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                         static_cast<std::size_t>(x)] = true;
            }
        }
        for (int y = 0; y < m_height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            for (int x = 0; x < m_width; ++x)
                if (edge[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)])
                    row[x] = color;
        }
    }

    QImage take() { return std::move(m_image); }

private:
    int m_width;
    int m_height;
    PreviewStyle m_style;
    QImage m_image;
    std::vector<float> m_depth;
    std::int64_t m_pixelTestsLeft;
};

}  // namespace

PreviewMesh::PreviewMesh(const cairn::MeshGeometry& mesh) : m_positions(mesh.positions), m_triangles(mesh.triangles()) {
    bool any = false;
    cairn::Bounds box;
    for (const auto& position : m_positions) {
        if (!isFinite(position)) continue;
        if (!any) box = {position, position};
        box.add(position);
        any = true;
    }
    if (!any) return;
    m_center = box.center();
    const Vector3 half = box.extent();
    const float radius = std::sqrt(dot(half, half));
    // A single point or far-flung positions still give a usable sphere.
    m_radius = std::isfinite(radius) && radius > 0 ? radius : 1.0f;
}

QImage renderPreview(const PreviewMesh& mesh, QSize size, const ViewAngles& view, const PreviewStyle& style) {
    Rasterizer raster(size, style);
    if (mesh.isEmpty() || size.isEmpty()) return raster.take();

    const Camera camera = cameraFor(view);
    const float scale = kFillShare * 0.5f * static_cast<float>(std::min(size.width(), size.height())) *
                        std::max(view.zoom, 0.0f) / mesh.radius();
    const float halfWidth = 0.5f * static_cast<float>(size.width());
    const float halfHeight = 0.5f * static_cast<float>(size.height());
    std::vector<ScreenVertex> screen;
    screen.reserve(mesh.positions().size());
    for (const auto& position : mesh.positions()) {
        const Vector3 p = position - mesh.center();
        const float x = halfWidth + dot(p, camera.right) * scale;
        const float y = halfHeight - dot(p, camera.up) * scale;
        const float depth = dot(p, camera.toViewer);
        const bool drawable =
            std::abs(x) < kMaxScreenCoordinate && std::abs(y) < kMaxScreenCoordinate && std::isfinite(depth);
        screen.push_back({x, y, depth, drawable});
    }

    const Vector3 light = normalized(kLightDirection);
    for (const auto& [ia, ib, ic] : mesh.triangles()) {
        if (raster.exhausted()) break;
        const ScreenVertex &a = screen[ia], &b = screen[ib], &c = screen[ic];
        if (!a.drawable || !b.drawable || !c.drawable) continue;
        // The face's normal in view space (x right, y up, z to the viewer);
        // screen y grows downwards.
        const Vector3 edge1{b.x - a.x, a.y - b.y, (b.depth - a.depth) * scale};
        const Vector3 edge2{c.x - a.x, a.y - c.y, (c.depth - a.depth) * scale};
        const Vector3 normal = normalized(cross(edge1, edge2));
        const float lit = kAmbient + (1.0f - kAmbient) * std::abs(dot(normal, light));
        raster.fill(a, b, c, shaded(style.surface, lit));
    }
    raster.outline(kDepthEdgeShare * mesh.radius());
    return raster.take();
}

}  // namespace preview
