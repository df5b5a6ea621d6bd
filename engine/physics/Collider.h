#pragma once
// Collision shapes. A collider without a Rigidbody on its object or a parent is static: moving
// its Transform moves it in the world. Solid colliders under a body make up the body's shape
// (several make a compound); trigger colliders under a body ride along with it.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;
namespace physics_detail { struct Entry; struct Access; }

class Collider : public Component {
public:
    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    // Offset of the shape in the collider's local space.
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 center);
    float friction() const { return friction_; }
    void SetFriction(float friction);
    float bounciness() const { return bounciness_; }
    void SetBounciness(float bounciness);

    // The body this collider is part of (or rides on, for a trigger), null for a static collider.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the shape; empty (min = max = position) while not in the world.
    PhysicsBounds bounds() const;

protected:
    Collider() = default;
    Collider(const Collider& other)
        : Component(other), isTrigger_(other.isTrigger_), center_(other.center_),
          friction_(other.friction_), bounciness_(other.bounciness_) {}

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Shape settings changed: the world rebuilds the shape before its next step or query.
    void ShapeChanged();

private:
    friend struct physics_detail::Access;
    bool isTrigger_ = false;
    Vector3 center_{};
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;

    PhysicsWorld* world_ = nullptr;           // set while registered
    physics_detail::Entry* entry_ = nullptr;  // the Bullet object this collider is part of
    int child_ = -1;                          // index in a compound shape, -1 otherwise
    Rigidbody* owner_ = nullptr;              // the body it belongs to while registered
    // Which listener kinds the object's components implement, cached against its component list.
    mutable uint64_t listenerKey_ = 0;
    mutable uint8_t listeners_ = 0;
};

class BoxCollider final : public Collider {
public:
    BoxCollider() = default;
    explicit BoxCollider(Vector3 size) : size_(size) {}
    Vector3 size() const { return size_; }
    void SetSize(Vector3 size);
private:
    Vector3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
public:
    SphereCollider() = default;
    explicit SphereCollider(float radius) : radius_(radius) {}
    float radius() const { return radius_; }
    void SetRadius(float radius);
private:
    float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
    enum class Axis { X = 0, Y = 1, Z = 2 };
    CapsuleCollider() = default;
    CapsuleCollider(float radius, float height, Axis axis = Axis::Y) : radius_(radius), height_(height), axis_(axis) {}
    float radius() const { return radius_; }
    void SetRadius(float radius);
    // End to end, caps included; never less than 2 * radius in effect.
    float height() const { return height_; }
    void SetHeight(float height);
    Axis direction() const { return axis_; }
    void SetDirection(Axis axis);
private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    Axis axis_ = Axis::Y;
};

// Triangles in the collider's local space. Front faces wind clockwise seen from outside.
struct PhysicsMesh {
    std::vector<Vector3> vertices;
    std::vector<int> indices;  // three per triangle
};

// Static triangle meshes for level geometry; convex hulls (of the vertices) for moving bodies.
// A non-convex mesh under a dynamic body is used as its convex hull, with a warning.
class MeshCollider final : public Collider {
public:
    MeshCollider() = default;
    explicit MeshCollider(std::shared_ptr<const PhysicsMesh> mesh, bool convex = false)
        : mesh_(std::move(mesh)), convex_(convex) {}
    const std::shared_ptr<const PhysicsMesh>& mesh() const { return mesh_; }
    // Indices out of range or not a multiple of three: the mesh is refused with a log line.
    void SetMesh(std::shared_ptr<const PhysicsMesh> mesh);
    bool convex() const { return convex_; }
    void SetConvex(bool convex);
private:
    std::shared_ptr<const PhysicsMesh> mesh_;
    bool convex_ = false;
};

}  // namespace engine
