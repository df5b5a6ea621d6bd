#pragma once
// Triangle meshes: vertex data on the CPU, uploaded by the backend on first use and again after
// MarkChanged(). Meshes are shared (std::shared_ptr) so many renderers can draw one and the
// backend can tell when the last user let go.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/render/Bounds.h"

namespace engine {

struct Vertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    Color32 color{255, 255, 255, 255};
};

class Mesh : public std::enable_shared_from_this<Mesh> {
public:
    Mesh() = default;
    Mesh(std::vector<Vertex> vertices, std::vector<uint32_t> indices);

    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    size_t triangleCount() const { return indices_.size() / 3; }
    const Bounds& bounds() const { return bounds_; }
    uint32_t version() const { return version_; }
    std::string name;

    // Replaces the data. Indices past the vertex count are dropped with their triangle, so bad
    // data never reaches the GPU.
    void SetData(std::vector<Vertex> vertices, std::vector<uint32_t> indices);
    // Smooth normals from the triangles (for meshes built from positions only).
    void RecalculateNormals();
    void SetColor(Color32 c);  // every vertex
    void MarkChanged();

    // ---- procedural shapes, centred on the origin unless said otherwise; all face outwards.
    static std::shared_ptr<Mesh> Box(Vector3 size = Vector3::one());
    static std::shared_ptr<Mesh> RoundedBox(Vector3 size = Vector3::one(), float radius = 0.1f, int segments = 3);
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 16, int rings = 12);
    // Along Y; height is the full height including the caps.
    static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 16, int rings = 6);
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 1.0f, int segments = 16);
    // Base at y = -height/2, tip at +height/2.
    static std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int segments = 16);
    // A ramp: full height at z = +size.z/2, zero at -size.z/2.
    static std::shared_ptr<Mesh> Wedge(Vector3 size = Vector3::one());
    // In the XZ plane facing +Y, subdivided so fog and lighting vary smoothly over big grounds.
    static std::shared_ptr<Mesh> Plane(float sizeX = 10.0f, float sizeZ = 10.0f, int divisions = 1);
    // In the XY plane facing -Z (towards a default camera): sprites, bars, previews.
    static std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);
    // In the XZ plane around Y.
    static std::shared_ptr<Mesh> Torus(float radius = 0.5f, float tube = 0.2f, int segments = 24, int sides = 12);

private:
    void ComputeBounds();
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> indices_;
    Bounds bounds_;
    uint32_t version_ = 1;
};

}  // namespace engine
