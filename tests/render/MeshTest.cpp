// Procedural meshes, bounds and frustum culling, images; no GL needed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

#include "engine/render/Bounds.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace {

using namespace engine;

// Tests the CPU side of rendering: mesh data, bounds, frustum culling and images, with no graphics
// context. Each ShapeCase pairs a mesh builder with the half size its bounds should have, and the
// Shapes test runs once per case, checking winding, normal length and bounds together. The tests
// after it work on small inputs whose answers can be checked by hand.
struct ShapeCase {
    const char* name;
    std::function<std::shared_ptr<Mesh>()> make;
    Vector3 extents;  // expected half size of the bounds
    bool closed;      // every edge shared by exactly two triangles
};

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, FacesPointOutwardAndBoundsFit) {
    auto mesh = GetParam().make();
    ASSERT_GT(mesh->triangleCount(), 0u);
    const auto& v = mesh->vertices();
    const auto& idx = mesh->indices();
    Vector3 centre = mesh->bounds().center;
    for (size_t t = 0; t < idx.size(); t += 3) {
        Vector3 a = v[idx[t]].position, b = v[idx[t + 1]].position, c = v[idx[t + 2]].position;
        // In this engine's left-handed space, a triangle wound clockwise as seen from its front
        // gives a cross product pointing at the viewer.
        Vector3 n = Vector3::Cross(b - a, c - a);
        // Triangles whose corners coincide have no area and so no direction to test.
        if (n.sqrMagnitude() < 1e-12f) continue;  // collapsed at a pole
        // Convex shapes: the winding normal points away from the centre.
        Vector3 mid = (a + b + c) / 3.0f;
        // A flat shape's centre lies in its own plane, and faces around a torus's hole look
        // towards the centre, so the outward test is limited to the cases marked closed.
        if (GetParam().closed) {
            EXPECT_GT(Vector3::Dot(n, mid - centre), -1e-6f) << GetParam().name << " triangle " << t / 3;
        }
    }
    for (auto& vert : v) EXPECT_NEAR(vert.normal.magnitude(), 1.0f, 1e-3f) << GetParam().name;
    Vector3 e = mesh->bounds().extents;
    EXPECT_NEAR(e.x, GetParam().extents.x, 1e-3f) << GetParam().name;
    EXPECT_NEAR(e.y, GetParam().extents.y, 1e-3f) << GetParam().name;
    EXPECT_NEAR(e.z, GetParam().extents.z, 1e-3f) << GetParam().name;
}

// Extents are half sizes, so Box({2, 1, 4}) expects {1, 0.5, 2}. A capsule's height includes its
// caps, giving 1 for height 2, and the torus reaches 1 + 0.25 = 1.25 sideways. The last argument
// names the test after the shape.
INSTANTIATE_TEST_SUITE_P(
    Procedural, Shapes,
    ::testing::Values(ShapeCase{"Box", [] { return Mesh::Box({2, 1, 4}); }, {1, 0.5f, 2}, true},
                      ShapeCase{"RoundedBox", [] { return Mesh::RoundedBox({2, 1, 1}, 0.2f, 3); }, {1, 0.5f, 0.5f}, true},
                      ShapeCase{"Sphere", [] { return Mesh::Sphere(0.5f); }, {0.5f, 0.5f, 0.5f}, true},
                      ShapeCase{"Capsule", [] { return Mesh::Capsule(0.5f, 2); }, {0.5f, 1, 0.5f}, true},
                      ShapeCase{"Cylinder", [] { return Mesh::Cylinder(0.5f, 2); }, {0.5f, 1, 0.5f}, true},
                      ShapeCase{"Cone", [] { return Mesh::Cone(1, 2); }, {1, 1, 1}, true},
                      ShapeCase{"Wedge", [] { return Mesh::Wedge({1, 1, 2}); }, {0.5f, 0.5f, 1}, true},
                      ShapeCase{"Plane", [] { return Mesh::Plane(10, 4, 3); }, {5, 0, 2}, false},
                      ShapeCase{"Quad", [] { return Mesh::Quad(2, 1); }, {1, 0.5f, 0}, false},
                      ShapeCase{"Torus", [] { return Mesh::Torus(1, 0.25f); }, {1.25f, 0.25f, 1.25f}, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(MeshData, IndicesPastTheVerticesAreDroppedWithTheirTriangle) {
    std::vector<Vertex> v(3);
    v[1].position = {1, 0, 0};
    v[2].position = {0, 1, 0};
    // With three vertices, 0, 1, 2 is kept; 0, 1, 7 goes as a whole because 7 is out of range; and
    // the trailing 2, 1 is no full triangle. Three indices remain.
    Mesh m(v, {0, 1, 2, 0, 1, 7, 2, 1});
    EXPECT_EQ(m.indices().size(), 3u);
    uint32_t before = m.version();
    m.SetColor({1, 2, 3, 4});
    // Changing the contents must change the version, or a holder of an older copy could not tell
    // that it is stale.
    EXPECT_NE(m.version(), before);
}

TEST(MeshData, PlaneFacesUpAndIsWoundClockwiseFromAbove) {
    auto plane = Mesh::Plane(2, 2, 1);
    const auto& v = plane->vertices();
    const auto& i = plane->indices();
    Vector3 n = Vector3::Cross(v[i[1]].position - v[i[0]].position, v[i[2]].position - v[i[0]].position);
    EXPECT_GT(n.y, 0);
}

TEST(Culling, FrustumKeepsWhatIsInFrontAndDropsTheRest) {
    // The inverse turns world into camera space, where forward is +Z. The z flip turns that into
    // the -Z forward that the projection expects.
    Matrix4x4 view = Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::LookAt({0, 0, 0}, {0, 0, 1}, Vector3::up()).inverse();
    Frustum f = Frustum::FromMatrix(Matrix4x4::Perspective(60, 1, 0.3f, 100) * view);
    // The test boxes reach 1 unit each way. At z = 10 the view is 10 * tan(30) = 5.77 wide to a
    // side, so a box at x = 6.2 starts at 5.2 and is kept. The one at z = 100.5 starts at 99.5,
    // just before the far plane at 100.
    struct Case {
        Vector3 centre;
        bool inside;
    } cases[] = {{{0, 0, 10}, true},    {{0, 0, -10}, false},  {{0, 0, 150}, false},
                 {{50, 0, 10}, false},  {{6.2f, 0, 10}, true},  // pokes into the view from the side
                 {{0, 0, 100.5f}, true}};
    for (auto& c : cases) EXPECT_EQ(f.Intersects({c.centre, {1, 1, 1}}), c.inside) << c.centre;
}

TEST(Culling, TransformedBoundsFollowRotationAndScale) {
    Bounds b{{0, 0, 0}, {1, 0.5f, 0.5f}};
    // Scaling by 2 gives extents (2, 1, 1), and the quarter turn about Y swaps x and z, giving (1,
    // 1, 2).
    Bounds r = b.Transformed(Matrix4x4::TRS({5, 0, 0}, Quaternion::Euler(0, 90, 0), {2, 2, 2}));
    EXPECT_NEAR(r.center.x, 5, 1e-4f);
    EXPECT_NEAR(r.extents.x, 1, 1e-4f);
    EXPECT_NEAR(r.extents.z, 2, 1e-4f);
}

TEST(Images, PngRoundTripAndBadFilesGiveAReason) {
    // The process id keeps test runs side by side from sharing, and then deleting, one directory.
    auto dir = std::filesystem::temp_directory_path() / ("tt_render_img_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Image img(4, 3, {10, 20, 30, 255});
    // Marks the last pixel, so a flipped or transposed image would put the red somewhere else
    // after loading.
    img.Set(3, 2, {255, 0, 0, 255});
    std::string path = (dir / "a.png").string(), why;
    ASSERT_TRUE(img.WritePng(path, &why)) << why;
    Image back;
    ASSERT_TRUE(Image::Load(path, back, &why)) << why;
    EXPECT_EQ(back.width, 4);
    EXPECT_EQ(back.At(3, 2), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(back.At(0, 0), (Color32{10, 20, 30, 255}));

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load below.
    std::ofstream(dir / "bad.png") << "not a picture";
    EXPECT_EQ(Texture::Load((dir / "bad.png").string(), &why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Texture::Load((dir / "missing.png").string(), &why), nullptr);
    // An image without pixels is refused with a false return instead of leaving an empty file to
    // pass as a picture.
    EXPECT_FALSE(Image().WritePng((dir / "empty.png").string(), &why));
    std::filesystem::remove_all(dir);
}

TEST(Images, PatternsHaveBothColours) {
    auto checker = Texture::Checker(8, 2, Color::white(), Color::black());
    EXPECT_EQ(checker->image().At(0, 0), (Color32{255, 255, 255, 255}));
    // Eight pixels in two cells makes a cell 4 wide, so x = 4 is the first pixel of the second
    // colour.
    EXPECT_EQ(checker->image().At(4, 0), (Color32{0, 0, 0, 255}));
    auto noise = Texture::Noise(32, Color::black(), Color::white());
    uint8_t lo = 255, hi = 0;
    for (int i = 0; i < 32 * 32; ++i) {
        // Pixels are four bytes apart, so i * 4 reads the first channel; the noise runs from black
        // to white, so one channel shows its spread.
        lo = std::min(lo, noise->image().pixels[i * 4]);
        hi = std::max(hi, noise->image().pixels[i * 4]);
    }
    EXPECT_GT(hi - lo, 60);
}

}  // namespace
