// The capsule mover: three sweeps per move (up by the step height, along the ground, down by
// the step height plus any fall), each sliding along what it hits. A step that lands on
// something steeper than slopeLimit is taken back and the move redone without it.
#include <algorithm>
#include <cmath>

#include "engine/physics/Internal.h"

namespace engine {

using physics_detail::Access;
using physics_detail::Entry;
using physics_detail::FromBt;
using physics_detail::ToBt;

namespace {

struct SweepHit {
    bool hit = false;
    float fraction = 1;
    Vector3 normal;
    Vector3 point;
};

class Sweeper {
public:
    Sweeper(PhysicsWorld::Impl& impl, const Entry* self, int layer, float radius, float height, float skin)
        : impl_(impl), self_(self), layer_(layer), shape_(radius, std::max(height - 2 * radius, 0.0f)), skin_(skin) {}

    // Moves p by as much of delta as fits, keeping skin away from surfaces.
    SweepHit Advance(Vector3& p, Vector3 delta) const {
        SweepHit h;
        const float len = delta.magnitude();
        if (len < 1e-6f) return h;
        const Vector3 dir = delta / len;
        // Sweep a skin further than asked: a surface within the skin is touched even when the
        // move itself is shorter than the gap we keep (a grounded capsule's small fall per frame).
        const float reach = len + skin_;
        Closest cb(*this, ToBt(dir));
        btTransform from(btQuaternion::getIdentity(), ToBt(p));
        btTransform to(btQuaternion::getIdentity(), ToBt(p + dir * reach));
        impl_.world.convexSweepTest(&shape_, from, to, cb, 0);
        if (!cb.found) {
            p += delta;
            return h;
        }
        h.hit = true;
        h.fraction = cb.fraction * reach / len;
        h.normal = FromBt(cb.normal).normalized();
        h.point = FromBt(cb.point);
        // Back off along the surface normal, not the path, so grazing hits keep their gap.
        const float approach = std::max(-Vector3::Dot(dir, h.normal), 0.05f);
        p += dir * std::clamp(cb.fraction * reach - skin_ / approach, 0.0f, len);
        return h;
    }

    // Pushes p out of whatever it overlaps (after a teleport, or a body moving into it).
    void Depenetrate(Vector3& p) const {
        for (int iteration = 0; iteration < 4; ++iteration) {
            btCollisionObject probe;
            probe.setCollisionShape(const_cast<btCapsuleShape*>(&shape_));
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(p)));
            Penetrations cb(*this, &probe);
            impl_.world.contactTest(&probe, cb);
            if (cb.push.length2() < 1e-10f) return;
            p += FromBt(cb.push);
        }
    }

private:
    bool Blocks(const Entry* e) const {
        return e && e != self_ && !e->trigger && e->object && impl_.LayersCollide(layer_, e->layer) &&
               !(!impl_.ignored.empty() && impl_.Ignored(*self_, *e));
    }

    struct Closest final : btCollisionWorld::ConvexResultCallback {
        Closest(const Sweeper& s, btVector3 dir) : sweeper(s), direction(dir) {}
        const Sweeper& sweeper;
        btVector3 direction;
        bool found = false;
        float fraction = 1;
        btVector3 normal, point;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return sweeper.Blocks(static_cast<const Entry*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer()));
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
            btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            // Surfaces we are leaving do not stop us (lets a touching capsule move away).
            if (n.dot(direction) > -1e-4f) return m_closestHitFraction;
            if (r.m_hitFraction < fraction) {
                found = true;
                fraction = static_cast<float>(r.m_hitFraction);
                normal = n;
                point = r.m_hitPointLocal;
                m_closestHitFraction = r.m_hitFraction;
            }
            return m_closestHitFraction;
        }
    };

    struct Penetrations final : btCollisionWorld::ContactResultCallback {
        Penetrations(const Sweeper& s, const btCollisionObject* p) : sweeper(s), probe(p) {}
        const Sweeper& sweeper;
        const btCollisionObject* probe;
        btVector3 push{0, 0, 0};
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return sweeper.Blocks(static_cast<const Entry*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer()));
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            const float depth = -cp.getDistance();
            if (depth <= 1e-4f) return 0;
            // m_normalWorldOnB points from object 1 towards object 0.
            btVector3 n = w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
            btVector3 want = n * depth;
            // Largest push per axis direction, so two walls at a corner do not add up twice.
            for (int i = 0; i < 3; ++i) {
                if (want[i] > 0) push[i] = std::max(push[i], want[i]);
                else push[i] = std::min(push[i], want[i]);
            }
            return 0;
        }
    };

    PhysicsWorld::Impl& impl_;
    const Entry* self_;
    int layer_;
    btCapsuleShape shape_;
    float skin_;
};

Vector3 Flatten(Vector3 n) {
    Vector3 h{n.x, 0, n.z};
    return h.sqrMagnitude() > 1e-8f ? h.normalized() : n;
}

}  // namespace

void CharacterController::SetHeight(float height) {
    height_ = std::isfinite(height) && height > 0 ? height : 0;
    ShapeChanged();
}

void CharacterController::SetRadius(float radius) {
    radius_ = std::isfinite(radius) && radius > 0 ? radius : 0;
    ShapeChanged();
}

void CharacterController::SetDetectCollisions(bool detect) {
    if (detect == detectCollisions_) return;
    detectCollisions_ = detect;
    Entry* e = Access::entry(*this);
    if (!e || !Access::world(*this)) return;
    auto& impl = Access::impl(*Access::world(*this));
    if (detect) impl.AddToWorld(e);
    else {
        impl.RemoveFromWorld(e);
        impl.DropPairsOf(*this);
    }
}

uint32_t CharacterController::Move(Vector3 motion) {
    PhysicsWorld* world = Access::world(*this);
    if (!isActiveAndEnabled() || !world || !Access::entry(*this) || !Finite(motion)) return CollisionNone;
    if (motion.magnitude() < minMoveDistance_) {
        velocity_ = Vector3::zero();
        return CollisionNone;
    }
    auto& impl = Access::impl(*world);
    if (world->autoSyncTransforms) impl.SyncIn(false);
    Entry* self = Access::entry(*this);
    if (self->dirty) impl.Build(self);

    Transform& t = transform();
    const Vector3 s = t.lossyScale();
    const float r = std::max(radius_ * std::max(std::fabs(s.x), std::fabs(s.z)), 1e-3f);
    const float h = std::max(height_ * std::fabs(s.y), 2 * r);
    const Vector3 offset = t.rotation() * Vector3::Scale(center(), s);
    const Vector3 start = t.position() + offset;
    const float cosLimit = std::cos(slopeLimit_ * Mathf::Deg2Rad()) - 1e-4f;
    const int layer = gameObject().layer();
    Sweeper sweeper(impl, self, layer, r, h, skinWidth_);
    auto FlatTopAt = [&](Vector3 point) {
        btVector3 from = ToBt(point + Vector3{0, 0.05f, 0}), to = ToBt(point - Vector3{0, 0.05f, 0});
        for (auto& hit : impl.RayAll(from, to, false)) {
            if (hit.entry == self || !impl.LayersCollide(layer, hit.entry->layer)) continue;
            return hit.normal.normalized().y() >= cosLimit;
        }
        return false;
    };

    const float vertical = motion.y;
    const Vector3 horizontal{motion.x, 0, motion.z};
    const bool wantsStep = grounded_ && horizontal.magnitude() > 1e-6f && stepOffset_ > 0;
    // Highest point a contact may have and still count as ground to walk onto.
    const float reach = start.y - h / 2 + std::max(stepOffset_, r * (1 - std::cos(slopeLimit_ * Mathf::Deg2Rad()))) + 1e-3f;

    Vector3 p;
    uint32_t flags = CollisionNone;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool step = wantsStep && attempt == 0;
        p = start;
        flags = CollisionNone;
        sweeper.Depenetrate(p);

        // Up: the step height and any upward part of the move.
        const float rise = std::max(vertical, 0.0f);
        const float upWanted = (step ? stepOffset_ : 0.0f) + rise;
        float stepUsed = 0;
        if (upWanted > 0) {
            const float y0 = p.y;
            SweepHit up = sweeper.Advance(p, {0, upWanted, 0});
            if (up.hit && rise > 0) flags |= CollisionAbove;
            stepUsed = std::max(0.0f, std::min(p.y - y0, upWanted) - rise);
        }

        // Along: slide on walls; climb walkable slopes.
        Vector3 remaining = horizontal;
        for (int i = 0; i < 4 && remaining.sqrMagnitude() > 1e-12f; ++i) {
            const Vector3 before = p;
            SweepHit hit = sweeper.Advance(p, remaining);
            if (!hit.hit) break;
            remaining -= p - before;
            // Touching above the step height is a wall whatever its slope (a ledge's edge).
            const bool walkable = hit.normal.y >= cosLimit && hit.point.y <= reach;
            const Vector3 plane = walkable ? hit.normal : Flatten(hit.normal);
            if (!walkable) flags |= CollisionSides;
            remaining -= plane * Vector3::Dot(remaining, plane);
            if (!walkable) remaining.y = std::min(remaining.y, 0.0f);
        }

        // Down: undo the step and fall; slide off what is too steep to stand on.
        const float drop = stepUsed + std::max(-vertical, 0.0f);
        bool steepLanding = false;
        Vector3 down{0, -drop, 0};
        for (int i = 0; i < 3 && down.sqrMagnitude() > 1e-12f; ++i) {
            const Vector3 before = p;
            SweepHit hit = sweeper.Advance(p, down);
            if (!hit.hit) break;
            flags |= CollisionBelow;
            if (hit.normal.y >= cosLimit) break;
            // A ledge's edge reads as steep to a round bottom; the top it belongs to may be flat.
            if (step && hit.point.y <= reach && FlatTopAt(hit.point + horizontal.normalized() * 0.02f)) {
                steepLanding = false;
                break;
            }
            steepLanding = true;
            down -= p - before;
            down -= hit.normal * Vector3::Dot(down, hit.normal);
            if (down.y >= 0) break;
        }
        // A step that touched something too steep to stand on is no step: do the move flat.
        if (step && steepLanding) continue;
        break;
    }

    const float dt = context().time().deltaTime;
    velocity_ = dt > 0 ? (p - start) / dt : Vector3::zero();
    flags_ = flags;
    grounded_ = (flags & CollisionBelow) != 0;
    t.SetPosition(p - offset);
    if (self->object) {
        self->object->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(p)));
        self->lastPos = t.position();
        self->lastRot = t.rotation();
        if (self->inWorld) impl.world.updateSingleAabb(self->object.get());
    }
    return flags;
}

bool CharacterController::SimpleMove(Vector3 speed) {
    PhysicsWorld* world = Access::world(*this);
    if (!world || !Finite(speed)) return grounded_;
    const float dt = context().time().deltaTime;
    if (grounded_) fallSpeed_ = 0;
    fallSpeed_ += world->gravity().y * dt;
    Move(Vector3{speed.x, 0, speed.z} * dt + Vector3{0, fallSpeed_ * dt, 0});
    return grounded_;
}

}  // namespace engine
