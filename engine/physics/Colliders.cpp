/*
 * Carries collider settings from components into the Bullet-backed world. Enabling registers a
 * collider and disabling removes it, with world_ telling whether it is registered. Setters store a
 * value, cleaned up in some cases, and ShapeChanged then marks the entry dirty, so several changes
 * can share one rebuild. bounds() is the exception: it builds a dirty entry on the spot.
 */
#include <cmath>

#include "engine/physics/Internal.h"

namespace engine {

using physics_detail::Access;
using physics_detail::Entry;
using physics_detail::EntryKind;
using physics_detail::FromBt;

namespace {
// The finite test comes first, so infinity gives 0 just as NaN and -2 do.
float NonNegative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }
}  // namespace

void Collider::OnEnable() {
    if (world_) return;
    Access::impl(GetPhysics(context())).AddCollider(*this);
}

void Collider::OnDisable() {
    if (!world_) return;
    Access::impl(*world_).RemoveCollider(*this, true);
}

void Collider::OnDestroy() {
    OnDisable();
    // Ignore pairs naming this collider can never match again.
    if (PhysicsWorld* w = FindPhysics(context())) {
        auto& ignored = Access::impl(*w).ignored;
        const uint64_t id = instanceId();
        // Keys put the lower id first, so this collider may be on either side of a pair.
        std::erase_if(ignored, [id](const physics_detail::PairKey& k) { return k.first == id || k.second == id; });
    }
}

void Collider::ShapeChanged() {
    // Before registration there is no entry to mark; the stored value simply waits in its field.
    if (!world_ || !entry_) return;
    Access::impl(*world_).MarkDirty(entry_);
}

void Collider::SetTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    if (!world_) return;
    // Solid and trigger colliders live in different Bullet objects, and a touch changes kind:
    // leave (partners hear Exit) and come back.
    PhysicsWorld* world = world_;
    // Taken before the removal, so adding back does not depend on world_ still being set.
    auto& impl = Access::impl(*world);
    impl.RemoveCollider(*this, true);
    impl.AddCollider(*this);
}

void Collider::SetCenter(Vector3 center) {
    center_ = center;
    ShapeChanged();
}

void Collider::SetFriction(float friction) {
    friction_ = NonNegative(friction);
    ShapeChanged();
}

void Collider::SetBounciness(float bounciness) {
    bounciness_ = Mathf::Clamp01(bounciness);
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    if (entry_ && entry_->kind == EntryKind::Body) return entry_->body;
    return owner_;
}

PhysicsBounds Collider::bounds() const {
    Vector3 p = transform().position();
    if (!world_ || !entry_) return {p, p};
    auto& impl = Access::impl(*world_);
    // Without this, a size set just before the call would still report the old box.
    if (entry_->dirty) impl.Build(entry_);
    if (!entry_->object) return {p, p};
    btVector3 mn, mx;
    const btCollisionShape* shape = entry_->shape.get();
    btTransform frame = entry_->object->getWorldTransform();
    if (entry_->compound && child_ >= 0) {
        auto* compound = static_cast<const btCompoundShape*>(shape);
        if (child_ < compound->getNumChildShapes()) {
            // Child transforms are relative to the compound: with an unrotated body at x = 10 and
            // a child at x = 2, the frame lands at x = 12.
            frame = frame * compound->getChildTransform(child_);
            shape = compound->getChildShape(child_);
        }
    }
    shape->getAabb(frame, mn, mx);
    return {FromBt(mn), FromBt(mx)};
}

void BoxCollider::SetSize(Vector3 size) {
    // A negative size is mirrored, not zeroed: -2 becomes 2.
    size_ = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    radius_ = NonNegative(radius);
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    radius_ = NonNegative(radius);
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    height_ = NonNegative(height);
    ShapeChanged();
}

void CapsuleCollider::SetDirection(Axis axis) {
    axis_ = axis;
    ShapeChanged();
}

void MeshCollider::SetMesh(std::shared_ptr<const PhysicsMesh> mesh) {
    if (mesh) {
        const auto n = static_cast<long long>(mesh->vertices.size());
        bool ok = mesh->indices.size() % 3 == 0;
        for (int i : mesh->indices) ok = ok && i >= 0 && i < n;
        for (const Vector3& v : mesh->vertices) ok = ok && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        // A refused mesh leaves the previous one in place, while null skips the checks and clears
        // it. With 3 vertices, indices must be 0 to 2, and their count a multiple of 3.
        if (!ok) {
            context().log().Error("MeshCollider on '{}': mesh refused (bad indices or vertices)", name());
            return;
        }
    }
    mesh_ = std::move(mesh);
    ShapeChanged();
}

void MeshCollider::SetConvex(bool convex) {
    convex_ = convex;
    ShapeChanged();
}

}  // namespace engine
