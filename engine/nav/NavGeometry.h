#pragma once
// What a navigation mesh is built from: a triangle soup plus the closed convex solids the
// shape helpers add (boxes, wedges, cylinders, spheres).
//
// Winding: a triangle (a, b, c) faces up when Vector3::Cross(b - a, c - a).y > 0, e.g.
// (0,0,0), (0,0,1), (1,0,0) -- clockwise seen from above in the engine's left-handed axes, the
// same order the renderer treats as front-facing. Only triangles facing up (within the slope
// limit) are walkable; down-facing and steep ones are obstacles.
//
// The shape helpers orient their faces outward themselves and also record the shape as a solid,
// so the builder fills its inside: the ground under a box or a ramp never turns into an
// unreachable island of walkable floor inside it.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace engine {

class NavGeometry {
public:
    // A closed convex shape: inside is where Dot(normal, p) <= offset for every plane.
    struct Solid {
        struct Plane { Vector3 normal; float offset = 0; };
        std::vector<Plane> planes;
        Vector3 min, max;
    };

    void AddTriangle(Vector3 a, Vector3 b, Vector3 c);
    // Appends indexed triangles. Rejects the whole call (adds nothing, says why in `error`) when
    // the index count is not a multiple of 3, an index is out of range, or a vertex is not finite.
    bool AddTriangles(const std::vector<Vector3>& vertices, const std::vector<int>& indices, std::string* error = nullptr);

    // size: full extents along the local axes.
    void AddBox(Vector3 center, Quaternion rotation, Vector3 size);
    // A ramp inside the box of `size`: full height at local z = +size.z/2, zero at -size.z/2.
    void AddWedge(Vector3 center, Quaternion rotation, Vector3 size);
    // Upright along the local Y axis, centred on `center`, as a prism of `segments` sides.
    void AddCylinder(Vector3 center, Quaternion rotation, float radius, float height, int segments = 12);
    void AddSphere(Vector3 center, float radius, int segments = 8);
    // Any closed convex shape given by its points and triangles (faces are turned outward).
    void AddConvex(const std::vector<Vector3>& points, const std::vector<int>& indices);

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }
    const std::vector<Solid>& solids() const { return solids_; }
    size_t triangleCount() const { return indices_.size() / 3; }
    bool empty() const { return indices_.empty(); }
    void Clear();

    // Bounds of everything added (zero when empty).
    Vector3 boundsMin() const { return min_; }
    Vector3 boundsMax() const { return max_; }

private:
    void Grow(Vector3 p);

    std::vector<Vector3> vertices_;
    std::vector<int> indices_;
    std::vector<Solid> solids_;
    Vector3 min_{}, max_{};
};

}  // namespace engine
