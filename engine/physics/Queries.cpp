// Ray, sweep and overlap queries. Results are filtered per collider (layer, trigger option) after
// Bullet reports them, and colliders holding the start point are dropped.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/physics/Internal.h"

namespace engine {

using physics_detail::Access;
using physics_detail::Entry;
using physics_detail::EntryKind;
using physics_detail::FromBt;
using physics_detail::ToBt;

namespace {

// Besides limiting long queries, this turns an infinite maxDistance into a finite one, so the end
// point built from it can go to Bullet.
constexpr float kMaxDistance = 1e5f;

// Normalises the query's direction and length; false when the query cannot hit anything.
bool Prepare(Vector3& direction, float& maxDistance) {
    // NaN needs its own test because a comparison with NaN is false and would slip past the check
    // for <= 0. Infinity passes here and is capped below.
    if (!Finite(direction) || std::isnan(maxDistance) || maxDistance <= 0) return false;
    float len = direction.magnitude();
    if (len < 1e-6f) return false;
    // With a unit direction, a Bullet fraction times maxDistance is a world distance. A direction
    // of (0,0,2) with maxDistance 50 becomes (0,0,1), and a hit at fraction 0.2 then lies 10 units
    // away.
    direction = direction / len;
    maxDistance = std::min(maxDistance, kMaxDistance);
    return true;
}

// Null for an object without a user pointer, such as the temporary probe of an overlap query, so
// callers test the result.
Entry* EntryOf(const btCollisionObject* o) { return o ? static_cast<Entry*>(o->getUserPointer()) : nullptr; }

// Gathers each hit Bullet reports along a ray. It leaves m_closestHitFraction untouched and
// returns it, so Bullet does not shorten the ray and colliders behind the first one are reported
// too.
struct AllRays final : btCollisionWorld::RayResultCallback {
    struct Hit { Entry* entry; int part; float fraction; btVector3 normal; };
    std::vector<Hit> hits;
    bool triggers = true;
    // Replaces Bullet's own group and mask test. Only the trigger option is decided here; layers
    // belong to the collider, which is known only once the part has been resolved.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        Entry* e = EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return e && (triggers || !e->trigger);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Entry* e = EntryOf(r.m_collisionObject);
        // For a mesh this is the triangle index, for a compound the child index. A plain convex
        // shape has no shape info and gets -1, and ColliderAt turns the value into a collider.
        int part = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back({e, part, static_cast<float>(r.m_hitFraction), n});
        return m_closestHitFraction;  // keep collecting
    }
};

// The sweep counterpart of AllRays, again without shortening the cast. It also keeps the contact
// point, because the swept shape touches beside its path and the point cannot be interpolated from
// the fraction.
struct AllSweeps final : btCollisionWorld::ConvexResultCallback {
    struct Hit { Entry* entry; int part; float fraction; btVector3 normal; btVector3 point; };
    std::vector<Hit> hits;
    bool triggers = true;
    const Entry* skip = nullptr;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        Entry* e = EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return e && e != skip && (triggers || !e->trigger);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        Entry* e = EntryOf(r.m_hitCollisionObject);
        int part = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back({e, part, static_cast<float>(r.m_hitFraction), n, r.m_hitPointLocal});
        return m_closestHitFraction;
    }
};

// Collects what touches a probe object, one entry per contact point, so the same collider can
// appear several times and callers must remove duplicates.
struct Overlaps final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    bool triggers = true;
    std::vector<std::pair<Entry*, int>> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        Entry* e = EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return e && (triggers || !e->trigger);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // A positive distance is a gap between the shapes. Exactly zero, just touching, still
        // counts as overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe may be on either side of the pair, so it is recognised by its address, and the
        // part index is taken from the opposite side.
        const bool firstIsProbe = w0->getCollisionObject() == probe;
        const btCollisionObject* other = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
        if (Entry* e = EntryOf(other)) found.emplace_back(e, firstIsProbe ? index1 : index0);
        return 0;
    }
};

// Looks at the collider's own layer and trigger flag, not those of the entry, which may hold
// several colliders. Null gives false, so the result of ColliderAt can be passed in directly.
bool Wanted(const Collider* c, LayerMask mask, bool triggers) {
    return c && mask.Contains(c->gameObject().layer()) && (triggers || !c->isTrigger());
}

// Needs a non-null collider, so callers run Wanted first.
RaycastHit MakeHit(Collider* c, Vector3 point, Vector3 normal, float distance) {
    RaycastHit h;
    h.point = point;
    h.normal = normal.normalized();
    h.distance = distance;
    h.collider = c;
    h.rigidbody = c->attachedRigidbody();
    Entry* e = Access::entry(*c);
    // A collider that belongs to a body reports the body's transform, which may sit on another
    // object than the collider; otherwise the hit carries the collider's own.
    if (e && e->kind == EntryKind::Body) h.transform = &e->body->transform();
    else h.transform = &c->transform();
    return h;
}

}  // namespace

// Tells whether p lies strictly inside the shape of one collider, so that queries can drop what
// holds their start point. When the shape cannot be determined the answer is false and the hit is
// kept.
bool PhysicsWorld::Impl::PointInside(const Entry& e, Collider* c, const btVector3& p) const {
    if (!e.object || !c) return false;
    const btCollisionShape* shape = e.shape.get();
    btTransform frame = e.object->getWorldTransform();
    if (e.compound) {
        auto* compound = static_cast<const btCompoundShape*>(shape);
        // A compound is tested by this collider's child alone; a point inside a sibling must not
        // hide this one. The child's transform is relative to the compound, so it is applied after
        // the object's world transform.
        int child = Access::child(*c);
        if (child < 0 || child >= compound->getNumChildShapes()) return false;
        frame = frame * compound->getChildTransform(child);
        shape = compound->getChildShape(child);
    }
    if (!shape || !shape->isConvex()) return false;  // meshes: their back faces are not hit instead
    btGjkEpaSolver2::sResults results;
    // The margin of 0 makes the probe a point. Only a negative distance means inside, so a ray
    // starting exactly on a surface is not treated as starting within it.
    return btGjkEpaSolver2::SignedDistance(p, 0, static_cast<const btConvexShape*>(shape), frame, results) < 0;
}

// Returns at most one hit per collider, nearest first. Layers and the start point are not checked
// here; the caller does both.
std::vector<PhysicsWorld::Impl::RawHit> PhysicsWorld::Impl::RayAll(const btVector3& from, const btVector3& to, bool hitTriggers) {
    AllRays cb;
    cb.triggers = hitTriggers;
    cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    world.rayTest(from, to, cb);
    // Nearest hit per collider (a mesh reports every triangle on the way).
    std::unordered_map<Collider*, RawHit> best;
    for (auto& h : cb.hits) {
        Collider* c = h.entry->ColliderAt(h.part);
        // A part that maps to no collider is dropped.
        if (!c) continue;
        auto it = best.find(c);
        // Hits arrive in no guaranteed order, so the smaller fraction wins: for 0.4, 0.2 and 0.7
        // on one mesh, 0.2 replaces 0.4 and 0.7 is ignored.
        if (it != best.end() && it->second.fraction <= h.fraction) continue;
        RawHit r;
        r.entry = h.entry;
        r.collider = c;
        r.fraction = h.fraction;
        r.normal = h.normal;
        r.point = from.lerp(to, h.fraction);
        best[c] = r;
    }
    std::vector<RawHit> out;
    out.reserve(best.size());
    for (auto& [c, h] : best) out.push_back(h);
    // The map yields its entries in arbitrary order. Equal fractions are settled by instance id,
    // so the result does not depend on that order.
    std::sort(out.begin(), out.end(), [](const RawHit& a, const RawHit& b) {
        if (a.fraction != b.fraction) return a.fraction < b.fraction;
        return a.collider->instanceId() < b.collider->instanceId();
    });
    return out;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, LayerMask mask,
                                                 QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    if (!Finite(origin) || !Prepare(direction, maxDistance)) return out;
    // Has to come before the cast, or the ray would test poses from before the latest Transform
    // changes.
    if (autoSyncTransforms) impl_->SyncIn(false);
    const bool triggers = impl_->HitTriggers(q);
    btVector3 from = ToBt(origin), to = ToBt(origin + direction * maxDistance);
    // RayAll has already sorted the hits and filtering keeps their order, so no second sort is
    // needed.
    for (auto& h : impl_->RayAll(from, to, triggers)) {
        if (!Wanted(h.collider, mask, triggers)) continue;
        if (impl_->PointInside(*h.entry, h.collider, from)) continue;
        out.push_back(MakeHit(h.collider, FromBt(h.point), FromBt(h.normal), h.fraction * maxDistance));
    }
    return out;
}

namespace {
// The nearest wanted hit; filtering inside the callback lets Bullet prune everything beyond it.
struct FirstRay final : btCollisionWorld::RayResultCallback {
    const PhysicsWorld::Impl* impl = nullptr;
    LayerMask mask;
    bool triggers = true;
    // The start point is kept here because each candidate must be checked against it while the
    // cast is still running.
    btVector3 from;
    Entry* entry = nullptr;
    Collider* collider = nullptr;
    btVector3 normal;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        Entry* e = EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        if (!e || (!triggers && e->trigger)) return false;
        // Children of a compound can differ in layer and trigger flag, and which one is hit is
        // unknown at this stage, so compounds pass and are judged in addSingleResult. Other
        // entries are judged now.
        return e->compound || Wanted(e->ColliderAt(-1), mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Entry* e = EntryOf(r.m_collisionObject);
        Collider* c = e->ColliderAt(r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        // A rejected hit returns the old limit, so Bullet keeps looking behind it. With an
        // unwanted collider at 0.3 and a wanted one at 0.6, the limit stays at 1 after the first
        // and drops to 0.6 at the second.
        if (!Wanted(c, mask, triggers) || impl->PointInside(*e, c, from)) return m_closestHitFraction;
        // Lowering the limit makes Bullet discard anything farther. Without it, a later but more
        // distant hit could overwrite this one.
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        entry = e;
        collider = c;
        normal = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};
}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, LayerMask mask,
                           QueryTriggerInteraction q) {
    if (!Finite(origin) || !Prepare(direction, maxDistance)) return false;
    if (autoSyncTransforms) impl_->SyncIn(false);
    FirstRay cb;
    cb.impl = impl_.get();
    cb.mask = mask;
    cb.triggers = impl_->HitTriggers(q);
    cb.from = ToBt(origin);
    cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    const btVector3 to = ToBt(origin + direction * maxDistance);
    impl_->world.rayTest(cb.from, to, cb);
    // The collider is set only by an accepted hit. On a miss, the caller's hit is left unchanged.
    if (!cb.collider) return false;
    const float f = static_cast<float>(cb.m_closestHitFraction);
    hit = MakeHit(cb.collider, FromBt(cb.from.lerp(to, f)), FromBt(cb.normal), f * maxDistance);
    return true;
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, LayerMask mask, QueryTriggerInteraction q) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, mask, q);
}

bool PhysicsWorld::Linecast(Vector3 start, Vector3 end, RaycastHit& hit, LayerMask mask, QueryTriggerInteraction q) {
    Vector3 d = end - start;
    float len = d.magnitude();
    // A segment without length has no direction and hits nothing. Otherwise its length serves as
    // maxDistance, so a segment longer than 1e5 is only tested up to there.
    if (len < 1e-6f) return false;
    return Raycast(start, d, hit, len, mask, q);
}

bool PhysicsWorld::Linecast(Vector3 start, Vector3 end, LayerMask mask, QueryTriggerInteraction q) {
    RaycastHit hit;
    return Linecast(start, end, hit, mask, q);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius, LayerMask mask, QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    // Written as !(radius > 0) so that NaN is refused along with zero and negative values.
    if (!Finite(center) || !(radius > 0) || !std::isfinite(radius)) return out;
    if (autoSyncTransforms) impl_->SyncIn(false);
    btSphereShape shape(radius);
    // The probe is never added to the world. It refers to the local shape, so both must outlive
    // the contact test.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    Overlaps cb;
    cb.probe = &probe;
    cb.triggers = impl_->HitTriggers(q);
    impl_->world.contactTest(&probe, cb);
    std::unordered_set<Collider*> seen;
    for (auto& [e, part] : cb.found) {
        Collider* c = e->ColliderAt(part);
        // Wanted comes first, so null never reaches the set. The insert succeeds only the first
        // time, which leaves one result per collider however many contact points it had.
        if (Wanted(c, mask, cb.triggers) && seen.insert(c).second) out.push_back(c);
    }
    return out;
}

std::vector<Collider*> PhysicsWorld::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, LayerMask mask,
                                                QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    if (!Finite(center) || !Finite(halfExtents) || halfExtents.x <= 0 || halfExtents.y <= 0 || halfExtents.z <= 0) return out;
    if (autoSyncTransforms) impl_->SyncIn(false);
    btBoxShape shape(ToBt(halfExtents));
    // Bullet counts the margin as part of the box, so it must stay below the smallest half extent.
    // Half extents of (1, 0.02, 1) give 0.01, and (1, 1, 1) gives 0.02.
    shape.setMargin(std::min({halfExtents.x, halfExtents.y, halfExtents.z, 0.04f}) * 0.5f);
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(ToBt(center, orientation.normalized()));
    Overlaps cb;
    cb.probe = &probe;
    cb.triggers = impl_->HitTriggers(q);
    impl_->world.contactTest(&probe, cb);
    std::unordered_set<Collider*> seen;
    for (auto& [e, part] : cb.found) {
        Collider* c = e->ColliderAt(part);
        if (Wanted(c, mask, cb.triggers) && seen.insert(c).second) out.push_back(c);
    }
    return out;
}

// Runs the full overlap query, so it costs as much as OverlapSphere. The default mask differs from
// that method's, so default calls to the two can disagree.
bool PhysicsWorld::CheckSphere(Vector3 center, float radius, LayerMask mask, QueryTriggerInteraction q) {
    return !OverlapSphere(center, radius, mask, q).empty();
}

std::vector<RaycastHit> PhysicsWorld::SphereCastAll(Vector3 origin, float radius, Vector3 direction, float maxDistance,
                                                    LayerMask mask, QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    if (!Finite(origin) || !(radius > 0) || !std::isfinite(radius) || !Prepare(direction, maxDistance)) return out;
    // Colliders the sphere starts in are not hits (as rays skip what holds their origin).
    auto start = OverlapSphere(origin, radius, LayerMask::Everything(), QueryTriggerInteraction::Collide);
    // The start overlap ignores the caller's mask and trigger option; those are applied to the
    // hits later. OverlapSphere also does the Transform sync for this method, so it must run
    // before the sweep.
    std::unordered_set<Collider*> skip(start.begin(), start.end());
    btSphereShape shape(radius);
    AllSweeps cb;
    cb.triggers = impl_->HitTriggers(q);
    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + direction * maxDistance));
    impl_->world.convexSweepTest(&shape, from, to, cb, 0);
    // Maps each collider to its slot in out, so a nearer hit can replace a farther one in place.
    // The slots hold only until the sort below.
    std::unordered_map<Collider*, size_t> index;
    for (auto& h : cb.hits) {
        Collider* c = h.entry->ColliderAt(h.part);
        if (!Wanted(c, mask, cb.triggers) || skip.count(c)) continue;
        // The distance is how far the sphere's centre travels, not how far the contact point is. A
        // sphere of radius 0.5 facing a wall 10 units ahead reports about 9.5.
        RaycastHit hit = MakeHit(c, FromBt(h.point), FromBt(h.normal), h.fraction * maxDistance);
        auto it = index.find(c);
        if (it == index.end()) {
            index[c] = out.size();
            out.push_back(hit);
        } else if (hit.distance < out[it->second].distance) {
            out[it->second] = hit;
        }
    }
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->instanceId() < b.collider->instanceId();
    });
    return out;
}

// Does the whole SphereCastAll and takes its first, nearest hit, so it is no cheaper. On a miss,
// hit stays unchanged.
bool PhysicsWorld::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                              LayerMask mask, QueryTriggerInteraction q) {
    auto all = SphereCastAll(origin, radius, direction, maxDistance, mask, q);
    if (all.empty()) return false;
    hit = all.front();
    return true;
}

}  // namespace engine
