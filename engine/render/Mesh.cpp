/*
 * Stores triangle meshes and generates the procedural shapes. The shapes fill a Builder with
 * vertices whose normals point outwards, without caring about winding; Finish then orients the
 * triangles and moves the arrays into a Mesh. Construction goes through SetData, which filters the
 * indices and refreshes bounds and version. Changing colours or normals raises only the version,
 * since positions stay put.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;

// Collects the vertices and indices of one shape. Finish moves both arrays out, so a Builder
// serves for a single mesh.
struct Builder {
    std::vector<Vertex> v;
    std::vector<uint32_t> i;

    uint32_t Add(Vector3 p, Vector3 n, Vector2 uv) {
        v.push_back({p, n, uv, {255, 255, 255, 255}});
        return static_cast<uint32_t>(v.size() - 1);
    }
    void Tri(uint32_t a, uint32_t b, uint32_t c) { i.insert(i.end(), {a, b, c}); }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { Tri(a, b, c); Tri(a, c, d); }
    // A flat quad from four corners in order around it.
    void FlatQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
        // Each face gets four vertices of its own, because corners shared with a neighbour could
        // hold only one normal and the edge would shade as if rounded.
        uint32_t ia = Add(a, n, {0, 0}), ib = Add(b, n, {0, 1}), ic = Add(c, n, {1, 1}), id = Add(d, n, {1, 0});
        Quad(ia, ib, ic, id);
    }
    // A rows x cols grid of vertices from f(u, v), u and v in 0..1, joined into quads.
    template <class F> void Grid(int cols, int rows, F f) {
        // Indices are offset by what the builder already holds, so a grid can follow other parts.
        uint32_t base = static_cast<uint32_t>(v.size());
        // There is one more row and column of vertices than of quads: 16 x 12 quads take 17 x 13 =
        // 221. On closed shapes the last column lies on the first but has u = 1 instead of 0, so
        // the texture does not run backwards across the seam.
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                float u = static_cast<float>(c) / cols, w = static_cast<float>(r) / rows;
                Vector3 p, n;
                f(u, w, p, n);
                Add(p, n, {u, w});
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // cols + 1 is the length of a row. With cols = 4, the quad at row 1, column 2 uses
                // vertices 7, 8, 13 and 12 after base.
                uint32_t a = base + r * (cols + 1) + c;
                Quad(a, a + 1, a + cols + 2, a + cols + 1);
            }
    }
    // Our front faces are the ones whose corners run clockwise seen from outside, i.e. the
    // triangle's Cross(b - a, c - a) points along the outward normal. Rather than get every
    // shape's index order right by hand, turn each triangle to agree with its vertex normals.
    std::shared_ptr<Mesh> Finish(const char* name) {
        for (size_t t = 0; t + 2 < i.size(); t += 3) {
            const Vertex &a = v[i[t]], &b = v[i[t + 1]], &c = v[i[t + 2]];
            Vector3 n = Vector3::Cross(b.position - a.position, c.position - a.position);
            // A triangle without area has a zero cross product and keeps its order.
            if (Vector3::Dot(n, a.normal + b.normal + c.normal) < 0) std::swap(i[t + 1], i[t + 2]);
        }
        auto m = std::make_shared<Mesh>(std::move(v), std::move(i));
        m->name = name;
        return m;
    }
};

// Disc cap at height y facing ny (+1 or -1).
void Cap(Builder& b, float radius, float y, float ny, int segments) {
    Vector3 n{0, ny, 0};
    // The cap adds its own centre and rim with the flat normal instead of reusing the wall's
    // vertices, which keeps the edge sharp.
    uint32_t centre = b.Add({0, y, 0}, n, {0.5f, 0.5f});
    uint32_t first = static_cast<uint32_t>(b.v.size());
    for (int s = 0; s <= segments; ++s) {
        float a = 2 * kPi * s / segments;
        b.Add({std::cos(a) * radius, y, std::sin(a) * radius}, n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    // The rim has segments + 1 vertices, so first + s + 1 needs no wrap-around.
    for (int s = 0; s < segments; ++s) b.Tri(centre, first + s, first + s + 1);
}

}  // namespace

Mesh::Mesh(std::vector<Vertex> vertices, std::vector<uint32_t> indices) { SetData(std::move(vertices), std::move(indices)); }

void Mesh::SetData(std::vector<Vertex> vertices, std::vector<uint32_t> indices) {
    vertices_ = std::move(vertices);
    indices_.clear();
    indices_.reserve(indices.size());
    const uint32_t n = static_cast<uint32_t>(vertices_.size());
    // Leftover indices that do not complete a triangle are dropped too: of 7, the seventh goes.
    // RecalculateNormals can therefore index vertices_ without checking.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (indices[t] < n && indices[t + 1] < n && indices[t + 2] < n)
            indices_.insert(indices_.end(), {indices[t], indices[t + 1], indices[t + 2]});
    }
    ComputeBounds();
    MarkChanged();
}

void Mesh::ComputeBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    // Starting from a vertex and not from zero keeps the box of an off-centre mesh from stretching
    // to the origin.
    Vector3 lo = vertices_[0].position, hi = lo;
    for (auto& v : vertices_) {
        lo = Vector3::Min(lo, v.position);
        hi = Vector3::Max(hi, v.position);
    }
    bounds_ = Bounds::FromMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    for (auto& v : vertices_) v.normal = Vector3::zero();
    for (size_t t = 0; t + 2 < indices_.size(); t += 3) {
        Vertex &a = vertices_[indices_[t]], &b = vertices_[indices_[t + 1]], &c = vertices_[indices_[t + 2]];
        // The cross product is left unnormalized: its length is twice the triangle's area, so
        // large triangles weigh more in the sum. Smoothing happens only between triangles that
        // share an index; vertices duplicated at one position keep separate normals.
        Vector3 n = Vector3::Cross(b.position - a.position, c.position - a.position);
        a.normal += n;
        b.normal += n;
        c.normal += n;
    }
    // A vertex that no triangle uses, or whose sum cancels out, gets up instead of a zero normal.
    for (auto& v : vertices_) v.normal = v.normal.sqrMagnitude() > 0 ? v.normal.normalized() : Vector3::up();
    MarkChanged();
}

void Mesh::SetColor(Color32 c) {
    for (auto& v : vertices_) v.color = c;
    MarkChanged();
}

void Mesh::MarkChanged() { ++version_; }

std::shared_ptr<Mesh> Mesh::Box(Vector3 size) {
    Builder b;
    Vector3 h = size * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            Vector3 n{}, u{}, w{};
            n[axis] = sign;
            u[(axis + 1) % 3] = 1;
            w[(axis + 2) % 3] = 1;
            // c is the face centre, du and dw its half edges. For size (2, 4, 6), axis 1 and sign
            // +1, c is (0, 2, 0), du (0, 0, 3) and dw (1, 0, 0), so the first corner is (-1, 2,
            // -3).
            Vector3 c = Vector3::Scale(n, h), du = Vector3::Scale(u, h), dw = Vector3::Scale(w, h);
            b.FlatQuad(c - du - dw, c - du + dw, c + du + dw, c + du - dw, n);
        }
    }
    return b.Finish("Box");
}

std::shared_ptr<Mesh> Mesh::RoundedBox(Vector3 size, float radius, int segments) {
    Vector3 h = size * 0.5f;
    // The radius cannot exceed half the shortest side: size (1, 1, 0.1) with radius 0.1 gets 0.05.
    float r = Mathf::Clamp(radius, 0.0f, Mathf::Min(h.x, Mathf::Min(h.y, h.z)));
    segments = std::clamp(segments, 1, 16);
    if (r <= 0) return Box(size);
    Vector3 inner = h - Vector3::one() * r;
    // Grid coordinates along one axis: dense over the rounded strips, one span across the flat.
    auto coords = [&](float in, float half) {
        std::vector<float> c;
        // With segments = 1, in = 0.4 and half = 0.5 the two loops give -0.5, -0.4, 0.4 and 0.5.
        for (int k = 0; k <= segments; ++k) c.push_back(-in - (half - in) * std::cos(kPi * 0.5f * k / segments));
        for (int k = 0; k <= segments; ++k) c.push_back(in + (half - in) * std::sin(kPi * 0.5f * k / segments));
        return c;
    };
    Builder b;
    for (int axis = 0; axis < 3; ++axis) {
        int ua = (axis + 1) % 3, wa = (axis + 2) % 3;
        auto cu = coords(inner[ua], h[ua]), cw = coords(inner[wa], h[wa]);
        for (float sign : {-1.0f, 1.0f}) {
            // Faces share no vertices, but along a common edge both compute the same positions and
            // normals, so shading continues across it.
            uint32_t base = static_cast<uint32_t>(b.v.size());
            for (size_t j = 0; j < cw.size(); ++j)
                for (size_t k = 0; k < cu.size(); ++k) {
                    Vector3 p{};
                    p[axis] = sign * h[axis];
                    p[ua] = cu[k];
                    p[wa] = cw[j];
                    // q is the nearest point of the inner box, and the vertex sits r away from it.
                    // With half size 0.5 and r = 0.1, the edge point (0.5, 0.5, 0) gives q = (0.4,
                    // 0.4, 0) and lands near (0.471, 0.471, 0). Over the flat part the offset is
                    // straight out, so the face stays flat.
                    Vector3 q = Vector3::Max(-inner, Vector3::Min(inner, p));
                    Vector3 n = (p - q).normalized();
                    // Finish needs a usable normal to orient triangles, so the face direction
                    // stands in for a zero one.
                    if (n.sqrMagnitude() == 0) n[axis] = sign;
                    b.Add(q + n * r, n, {static_cast<float>(k) / (cu.size() - 1), static_cast<float>(j) / (cw.size() - 1)});
                }
            const uint32_t cols = static_cast<uint32_t>(cu.size());
            for (uint32_t j = 0; j + 1 < cw.size(); ++j)
                for (uint32_t k = 0; k + 1 < cols; ++k) {
                    uint32_t a = base + j * cols + k;
                    b.Quad(a, a + 1, a + cols + 1, a + cols);
                }
        }
    }
    return b.Finish("RoundedBox");
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    Builder b;
    b.Grid(segments, rings, [&](float u, float w, Vector3& p, Vector3& n) {
        // phi climbs from the bottom pole at w = 0 through the equator at 0.5 to the top. Each
        // pole is a full row of vertices, one for each u.
        float theta = u * 2 * kPi, phi = w * kPi;
        n = {std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta)};
        p = n * radius;
    });
    return b.Finish("Sphere");
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(1, rings);
    // Height 2 and radius 0.5 put the hemisphere centres at y = -0.5 and 0.5. A height under twice
    // the radius gives 0, hence a plain sphere that is taller than asked.
    float half = Mathf::Max(0.0f, height * 0.5f - radius);
    Builder b;
    // Two hemispheres joined by the straight part: rows 0..rings bottom, rings+1..2*rings+1 top.
    const int rows = 2 * rings + 1;
    b.Grid(segments, rows, [&](float u, float w, Vector3& p, Vector3& n) {
        // Rounding recovers the row number; truncating could land one row low when w * rows falls
        // just short.
        int row = static_cast<int>(std::lround(w * rows));
        float theta = u * 2 * kPi;
        bool top = row > rings;
        // Both halves include the equator. With rings = 6, rows 6 and 7 have the same phi but
        // different heights, and the quads between them form the straight wall.
        float phi = top ? kPi * 0.5f + kPi * 0.5f * (row - rings - 1) / rings : kPi * 0.5f * row / rings;
        n = {std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta)};
        p = n * radius + Vector3{0, top ? half : -half, 0};
    });
    return b.Finish("Capsule");
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    segments = std::max(3, segments);
    Builder b;
    float h = height * 0.5f;
    b.Grid(segments, 1, [&](float u, float w, Vector3& p, Vector3& n) {
        float a = u * 2 * kPi;
        n = {std::cos(a), 0, std::sin(a)};
        p = {n.x * radius, -h + w * height, n.z * radius};
    });
    Cap(b, radius, h, 1, segments);
    Cap(b, radius, -h, -1, segments);
    return b.Finish("Cylinder");
}

std::shared_ptr<Mesh> Mesh::Cone(float radius, float height, int segments) {
    segments = std::max(3, segments);
    Builder b;
    float h = height * 0.5f;
    // The normal rises by radius / height for each unit outwards: radius 0.5 and height 1 give (1,
    // 0.5), at right angles to the side's (-0.5, 1). The floor keeps a zero height from dividing
    // by zero.
    float slope = radius / Mathf::Max(height, 1e-4f);
    b.Grid(segments, 1, [&](float u, float w, Vector3& p, Vector3& n) {
        float a = u * 2 * kPi;
        n = Vector3{std::cos(a), slope, std::sin(a)}.normalized();
        // At w = 1 the whole row meets at the tip, yet each vertex keeps the normal of its own
        // direction.
        float rr = radius * (1 - w);
        p = {std::cos(a) * rr, -h + w * height, std::sin(a) * rr};
    });
    Cap(b, radius, -h, -1, segments);
    return b.Finish("Cone");
}

std::shared_ptr<Mesh> Mesh::Wedge(Vector3 size) {
    Builder b;
    Vector3 h = size * 0.5f;
    Vector3 p0{-h.x, -h.y, -h.z}, p1{h.x, -h.y, -h.z}, p2{h.x, -h.y, h.z}, p3{-h.x, -h.y, h.z};
    Vector3 t2{h.x, h.y, h.z}, t3{-h.x, h.y, h.z};
    b.FlatQuad(p0, p1, p2, p3, Vector3::down());
    b.FlatQuad(p3, p2, t2, t3, Vector3::forward());
    // The ramp climbs along (0, size.y, size.z), and this vector is perpendicular to it, pointing
    // up and towards the low end.
    Vector3 slope = Vector3{0, size.z, -size.y}.normalized();
    b.FlatQuad(p0, t3, t2, p1, slope);
    for (float sx : {-1.0f, 1.0f}) {
        Vector3 n{sx, 0, 0};
        Vector3 a{sx * h.x, -h.y, -h.z}, c{sx * h.x, -h.y, h.z}, d{sx * h.x, h.y, h.z};
        // The compiler may run the three Add calls in any order; each returns its own index, so
        // the triangle comes out the same.
        b.Tri(b.Add(a, n, {0, 0}), b.Add(c, n, {1, 0}), b.Add(d, n, {1, 1}));
    }
    return b.Finish("Wedge");
}

std::shared_ptr<Mesh> Mesh::Plane(float sizeX, float sizeZ, int divisions) {
    // The cap bounds the grid at 257 x 257 = 66049 vertices.
    divisions = std::clamp(divisions, 1, 256);
    Builder b;
    b.Grid(divisions, divisions, [&](float u, float w, Vector3& p, Vector3& n) {
        p = {(u - 0.5f) * sizeX, 0, (w - 0.5f) * sizeZ};
        n = Vector3::up();
    });
    return b.Finish("Plane");
}

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
    Builder b;
    float x = width * 0.5f, y = height * 0.5f;
    Vector3 n = Vector3::back();
    uint32_t a = b.Add({-x, -y, 0}, n, {0, 0}), c = b.Add({-x, y, 0}, n, {0, 1});
    uint32_t d = b.Add({x, y, 0}, n, {1, 1}), e = b.Add({x, -y, 0}, n, {1, 0});
    b.Quad(a, c, d, e);
    return b.Finish("Quad");
}

std::shared_ptr<Mesh> Mesh::Torus(float radius, float tube, int segments, int sides) {
    segments = std::max(3, segments);
    sides = std::max(3, sides);
    Builder b;
    b.Grid(segments, sides, [&](float u, float w, Vector3& p, Vector3& n) {
        float a = u * 2 * kPi, t = w * 2 * kPi;
        Vector3 ring{std::cos(a), 0, std::sin(a)};
        // a goes round the ring and t round the tube. radius reaches the tube's centre, so the
        // defaults 0.5 and 0.2 span 0.3 to 0.7 from the axis.
        n = ring * std::cos(t) + Vector3{0, std::sin(t), 0};
        p = ring * radius + n * tube;
    });
    return b.Finish("Torus");
}

}  // namespace engine
