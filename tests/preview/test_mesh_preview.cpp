#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "fixtures/mesh_fixture.hpp"
#include "preview/mesh_preview.h"

using cairn::MeshGeometry;
using cairn::Vector3;
using preview::PreviewMesh;
using preview::renderPreview;
using preview::ViewAngles;

namespace {

const QSize kSize(96, 96);

MeshGeometry geometry(std::vector<Vector3> positions, std::vector<std::uint32_t> indices) {
    fixtures::FixtureMesh mesh;
    mesh.positions = std::move(positions);
    mesh.indices = std::move(indices);
    return mesh.geometry();
}

MeshGeometry cube(float scale = 1, Vector3 offset = {}) {
    fixtures::FixtureMesh mesh = fixtures::cube_mesh();
    for (auto& p : mesh.positions) p = {p.x * scale + offset.x, p.y * scale + offset.y, p.z * scale + offset.z};
    return mesh.geometry();
}

// Pixels whose colours differ by more than `tolerance` in some channel.
int differing_pixels(const QImage& a, const QImage& b, int tolerance) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    }
    return differing;
}

bool is_background(const QImage& image, int x, int y) {
    return image.pixelColor(x, y) == preview::PreviewStyle().background;
}

TEST(MeshPreview, CubeMatchesItsReferencePicture) {
    const QString reference = QStringLiteral(GRAFTWELL_PREVIEW_REFERENCES "/cube_reference.png");
    const QImage image = renderPreview(PreviewMesh(cube()), kSize);
    // To renew the reference after a deliberate change of the pictures.
    if (std::getenv("GRAFTWELL_RENEW_PREVIEW_REFERENCES")) {
        ASSERT_TRUE(image.save(reference));
        GTEST_SKIP() << "reference renewed";
    }
    const QImage expected(reference);
    ASSERT_EQ(expected.size(), kSize) << reference.toStdString();
    // Rounding may move an edge by a pixel on other compilers.
    EXPECT_LE(differing_pixels(image, expected, 24), kSize.width() * kSize.height() / 100);
}

TEST(MeshPreview, NearerFacesHideFartherOnesInEitherOrder) {
    // A large square at z = 0 and a small tilted one in front of it (towards
    // +z, the viewer at yaw 0), so that the two shade differently.
    const std::vector<Vector3> positions{{-1, -1, 0},        {1, -1, 0},           {1, 1, 0},
                                         {-1, 1, 0},         {-0.3f, -0.3f, 0.5f}, {0.3f, -0.3f, 0.8f},
                                         {0.3f, 0.3f, 0.8f}, {-0.3f, 0.3f, 0.5f}};
    const std::vector<std::uint32_t> far_first{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    const std::vector<std::uint32_t> near_first{4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3};
    const ViewAngles front{0, 0, 1};
    const QImage a = renderPreview(PreviewMesh(geometry(positions, far_first)), kSize, front);
    const QImage b = renderPreview(PreviewMesh(geometry(positions, near_first)), kSize, front);
    EXPECT_EQ(a, b);
    // The centre shows the small square's shade, not the large one's.
    EXPECT_NE(a.pixel(48, 48), a.pixel(48, 26));
    EXPECT_FALSE(is_background(a, 48, 26));
}

TEST(MeshPreview, TheMeshIsFitToItsBoundsWhereverItLies) {
    const QImage unit = renderPreview(PreviewMesh(cube()), kSize);
    const QImage moved = renderPreview(PreviewMesh(cube(1000, {5000, -300, 12})), kSize);
    EXPECT_LE(differing_pixels(unit, moved, 24), 20);
    // The cube's corners reach near the picture's edges, not beyond.
    EXPECT_TRUE(is_background(unit, 0, 48));
    EXPECT_FALSE(is_background(unit, 16, 48));
}

TEST(MeshPreview, FromTheFrontPlusXIsOnTheViewersLeft) {
    // The engine's axes are left-handed: a viewer in front of a model
    // (on its +z side) sees its +x side on the left.
    const auto mesh = geometry({{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {-1, 1, 0}}, {0, 1, 2});
    const QImage image = renderPreview(PreviewMesh(mesh), kSize, {0, 0, 1});
    EXPECT_FALSE(is_background(image, 30, 60));
    EXPECT_TRUE(is_background(image, 66, 60));
}

TEST(MeshPreview, EmptyAndNonFiniteMeshesDrawTheBackground) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& mesh : {MeshGeometry(), geometry({{nan, 0, 0}, {inf, 1, 0}, {0, -inf, 1}}, {0, 1, 2}),
                             geometry({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2})}) {
        const QImage image = renderPreview(PreviewMesh(mesh), kSize);
        ASSERT_EQ(image.size(), kSize);
        EXPECT_EQ(differing_pixels(image, renderPreview(PreviewMesh(), kSize), 0), 0);
    }
}

// Without a limit, 300,000 triangles that each fill the picture would take
// minutes; drawing stops early and still shows them.
TEST(MeshPreview, ManyPictureFillingTrianglesStopEarly) {
    MeshGeometry mesh = geometry({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {});
    mesh.indices.resize(900000);
    for (std::size_t i = 0; i < mesh.indices.size(); ++i) mesh.indices[i] = static_cast<std::uint32_t>(i % 3);
    mesh.submeshes = {{0, static_cast<std::uint32_t>(mesh.indices.size())}};
    const QImage image = renderPreview(PreviewMesh(mesh), {512, 512}, {0, 0, 1});
    EXPECT_FALSE(is_background(image, 256, 300));
}

}  // namespace
