/*
 * Collects triangles into one vertex and index buffer, keeps their bounding box up to date, and
 * stores a set of planes for each closed convex shape. The box, wedge, cylinder and sphere helpers
 * only work out corner points and index lists, then hand them to AddConvex, which turns the faces
 * outward, derives the planes and appends the result. Loose triangles come in through AddTriangle
 * or AddTriangles and leave no solid behind. Each append offsets its indices by the vertex count
 * beforehand, so indices already stored stay valid. Input with a non-finite coordinate or a bad
 * index is turned away before anything is stored.
 */
#include "engine/nav/NavGeometry.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"

namespace engine {

// Must run before the point is pushed: empty containers are how it knows this is the first point,
// which replaces the zero bounds instead of being merged with them. Otherwise geometry far from
// the origin would get bounds stretched back to (0,0,0).
void NavGeometry::Grow(Vector3 p) {
    if (vertices_.empty() && solids_.empty()) {
        min_ = max_ = p;
        return;
    }
    min_ = Vector3::Min(min_, p);
    max_ = Vector3::Max(max_, p);
}

void NavGeometry::AddTriangle(Vector3 a, Vector3 b, Vector3 c) {
    if (!Finite(a) || !Finite(b) || !Finite(c)) return;
    const int base = static_cast<int>(vertices_.size());
    for (Vector3 p : {a, b, c}) {
        Grow(p);
        vertices_.push_back(p);
    }
    indices_.insert(indices_.end(), {base, base + 1, base + 2});
}

bool NavGeometry::AddTriangles(const std::vector<Vector3>& vertices, const std::vector<int>& indices, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // All checks come before the first append, so a refused call leaves the buffers and bounds as
    // they were. On success `error` is not written.
    if (indices.size() % 3 != 0) return fail("index count " + std::to_string(indices.size()) + " is not a multiple of 3");
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!Finite(vertices[i])) return fail("vertex " + std::to_string(i) + " is not finite");
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || static_cast<size_t>(indices[i]) >= vertices.size())
            return fail("index " + std::to_string(i) + " (" + std::to_string(indices[i]) + ") is out of range");
    const int base = static_cast<int>(vertices_.size());
    for (Vector3 p : vertices) {
        Grow(p);
        vertices_.push_back(p);
    }
    for (int i : indices) indices_.push_back(base + i);
    return true;
}

void NavGeometry::AddConvex(const std::vector<Vector3>& points, const std::vector<int>& indices) {
    if (points.empty() || indices.size() % 3 != 0) return;
    for (Vector3 p : points)
        if (!Finite(p)) return;
    for (int i : indices)
        if (i < 0 || static_cast<size_t>(i) >= points.size()) return;

    // The average of the points lies inside a convex shape, which makes it a reference for telling
    // a face's outer side from its inner one.
    Vector3 centroid{};
    for (Vector3 p : points) centroid += p;
    centroid = centroid / static_cast<float>(points.size());

    Solid solid;
    solid.min = solid.max = points[0];
    for (Vector3 p : points) {
        solid.min = Vector3::Min(solid.min, p);
        solid.max = Vector3::Max(solid.max, p);
    }
    std::vector<int> oriented;
    oriented.reserve(indices.size());
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        int ia = indices[t], ib = indices[t + 1], ic = indices[t + 2];
        Vector3 a = points[ia], b = points[ib], c = points[ic];
        Vector3 n = Vector3::Cross(b - a, c - a);
        const float len = n.magnitude();
        // The cross product's length is twice the triangle's area. Skipping tiny ones also keeps
        // the division below away from zero.
        if (len < 1e-9f) continue;  // degenerate (a pole of the sphere, a zero-size box)
        // Faces point away from the centre, whatever order the caller listed them in.
        if (Vector3::Dot(n, (a + b + c) / 3.0f - centroid) < 0) {
            // Swapping two corners reverses the winding, and negating n keeps the plane in step
            // with it. Corner a stays put, so it still serves for the plane offset.
            std::swap(ib, ic);
            n = -n;
        }
        n = n / len;
        // With a unit normal, Dot(normal, p) - offset is a signed distance. The top of a 1 m cube
        // at the origin gives normal (0,1,0) and offset 0.5. Coplanar triangles each add their own
        // plane, so a box stores 12.
        solid.planes.push_back({n, Vector3::Dot(n, a)});
        oriented.insert(oriented.end(), {ia, ib, ic});
    }
    // Nothing has been appended up to here, so a shape dropped at this point leaves no vertices
    // and does not widen the bounds.
    if (solid.planes.size() < 4) return;  // flat or empty: nothing closed to fill

    const int base = static_cast<int>(vertices_.size());
    for (Vector3 p : points) {
        Grow(p);
        vertices_.push_back(p);
    }
    for (int i : oriented) indices_.push_back(base + i);
    solids_.push_back(std::move(solid));
}

void NavGeometry::AddBox(Vector3 center, Quaternion rotation, Vector3 size) {
    const Vector3 h = size * 0.5f;
    std::vector<Vector3> p;
    for (int i = 0; i < 8; ++i) {
        // For size (2,2,2), i = 5 is binary 101 and gives (1,-1,1) before rotation.
        Vector3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        p.push_back(center + rotation * local);
    }
    // Corner i has x from bit 0, y from bit 1, z from bit 2.
    AddConvex(p, {0, 1, 3, 0, 3, 2,  4, 6, 7, 4, 7, 5,  0, 4, 5, 0, 5, 1,
                  2, 3, 7, 2, 7, 6,  0, 2, 6, 0, 6, 4,  1, 5, 7, 1, 7, 3});
}

void NavGeometry::AddWedge(Vector3 center, Quaternion rotation, Vector3 size) {
    const Vector3 h = size * 0.5f;
    const Vector3 local[6] = {
        {-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z},  // bottom
        {h.x, h.y, h.z}, {-h.x, h.y, h.z},                                           // high edge
    };
    std::vector<Vector3> p;
    for (Vector3 l : local) p.push_back(center + rotation * l);
    // The slope joins the low edge at -z to the high edge at +z, so its angle is atan(size.y /
    // size.z): size (1,1,2) rises at about 26.6 degrees.
    AddConvex(p, {0, 1, 2, 0, 2, 3,   // bottom
                  3, 2, 4, 3, 4, 5,   // back wall at +z
                  0, 5, 4, 0, 4, 1,   // slope
                  0, 3, 5,  1, 4, 2});  // sides
}

void NavGeometry::AddCylinder(Vector3 center, Quaternion rotation, float radius, float height, int segments) {
    // Fewer than three sides would enclose nothing. The corners sit on the radius, so the flat
    // sides run slightly inside the circle: at 12 segments their middles are at about 0.966 of it.
    segments = std::clamp(segments, 3, 64);
    std::vector<Vector3> p;
    const float hh = height * 0.5f;
    for (int i = 0; i < segments; ++i) {
        const float a = 2.0f * Mathf::PI() * static_cast<float>(i) / static_cast<float>(segments);
        const float x = std::cos(a) * radius, z = std::sin(a) * radius;
        p.push_back(center + rotation * Vector3{x, -hh, z});
        p.push_back(center + rotation * Vector3{x, hh, z});
    }
    std::vector<int> idx;
    for (int i = 0; i < segments; ++i) {
        // Bottom corners have even indices and top corners odd ones. The modulo joins the last
        // side back to the first.
        const int j = (i + 1) % segments;
        idx.insert(idx.end(), {2 * i, 2 * j, 2 * j + 1, 2 * i, 2 * j + 1, 2 * i + 1});
    }
    for (int i = 1; i + 1 < segments; ++i) {
        idx.insert(idx.end(), {0, 2 * i, 2 * (i + 1)});              // bottom fan
        idx.insert(idx.end(), {1, 2 * i + 1, 2 * (i + 1) + 1});      // top fan
    }
    AddConvex(p, idx);
}

void NavGeometry::AddSphere(Vector3 center, float radius, int segments) {
    const int lon = std::clamp(segments, 4, 64);
    // The default 8 segments give 4 latitude steps: three rings of 8 points at -45, 0 and 45
    // degrees plus two poles, 26 points in all.
    const int lat = std::max(2, lon / 2);
    std::vector<Vector3> p;
    p.push_back(center + Vector3{0, -radius, 0});
    for (int r = 1; r < lat; ++r) {
        const float phi = Mathf::PI() * static_cast<float>(r) / static_cast<float>(lat) - Mathf::PI() * 0.5f;
        for (int i = 0; i < lon; ++i) {
            const float a = 2.0f * Mathf::PI() * static_cast<float>(i) / static_cast<float>(lon);
            p.push_back(center + Vector3{std::cos(phi) * std::cos(a), std::sin(phi), std::cos(phi) * std::sin(a)} * radius);
        }
    }
    p.push_back(center + Vector3{0, radius, 0});
    const int top = static_cast<int>(p.size()) - 1;
    // Index 0 is the bottom pole, so ring 1 starts at 1. The modulo wraps i + 1 at the seam: with
    // lon = 8, ring(2, 8) is 9, the same point as ring(2, 0).
    auto ring = [&](int r, int i) { return 1 + (r - 1) * lon + (i % lon); };
    std::vector<int> idx;
    for (int i = 0; i < lon; ++i) {
        idx.insert(idx.end(), {0, ring(1, i), ring(1, i + 1)});
        idx.insert(idx.end(), {top, ring(lat - 1, i), ring(lat - 1, i + 1)});
        // Quads between neighbouring rings. With lat = 2 there is a single ring, this loop does
        // not run and the two pole fans close the shape.
        for (int r = 1; r + 1 < lat; ++r)
            idx.insert(idx.end(), {ring(r, i), ring(r + 1, i), ring(r + 1, i + 1), ring(r, i), ring(r + 1, i + 1), ring(r, i + 1)});
    }
    AddConvex(p, idx);
}

void NavGeometry::Clear() {
    vertices_.clear();
    indices_.clear();
    solids_.clear();
    min_ = max_ = Vector3{};
}

}  // namespace engine
