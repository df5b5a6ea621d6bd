#pragma once
// The physics world of one Context. It steps once per fixed step (Context::onPhysicsStep, after
// FixedUpdate), reads moved static and kinematic colliders from their Transforms before the
// step, writes dynamic bodies' poses to theirs after it, and then delivers the step's contact
// and trigger callbacks. Queries run against the current poses.
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Layers.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Ray.h"
#include "engine/core/Vector3.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {

class Context;
class Collider;
namespace physics_detail { struct Access; }

class PhysicsWorld {
public:
    explicit PhysicsWorld(Context& context);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Context& context() const { return context_; }

    Vector3 gravity() const;
    void SetGravity(Vector3 gravity);
    // The default of QueryTriggerInteraction::UseGlobal.
    bool queriesHitTriggers = true;
    // Before each query (and capsule move), pick up static, trigger, kinematic and mover
    // Transforms moved since the last step. A dynamic body placed through its Transform is
    // seen from the next step on (SyncTransforms() takes it in at once).
    bool autoSyncTransforms = true;

    // ---- collision matrix
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void IgnoreCollision(const Collider& a, const Collider& b, bool ignore = true);
    bool GetIgnoreCollision(const Collider& a, const Collider& b) const;

    // ---- queries (maxDistance is capped at 1e5; a zero or non-finite direction hits nothing).
    // Colliders that contain the start point are skipped.
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = 1e5f,
                 LayerMask mask = kDefaultRaycastLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = 1e5f, LayerMask mask = kDefaultRaycastLayers,
                 QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = 1e5f, LayerMask mask = kDefaultRaycastLayers,
                 QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal) {
        return Raycast(ray.origin, ray.direction, hit, maxDistance, mask, q);
    }
    // Every collider along the ray, nearest first.
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = 1e5f,
                                       LayerMask mask = kDefaultRaycastLayers,
                                       QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit, LayerMask mask = kDefaultRaycastLayers,
                  QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    bool Linecast(Vector3 start, Vector3 end, LayerMask mask = kDefaultRaycastLayers,
                  QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // A sphere swept along the ray; colliders it overlaps at the start are skipped.
    bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance = 1e5f,
                    LayerMask mask = kDefaultRaycastLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    std::vector<RaycastHit> SphereCastAll(Vector3 origin, float radius, Vector3 direction, float maxDistance = 1e5f,
                                          LayerMask mask = kDefaultRaycastLayers,
                                          QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Each collider once, in no particular order.
    std::vector<Collider*> OverlapSphere(Vector3 center, float radius, LayerMask mask = LayerMask::Everything(),
                                         QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation = Quaternion::identity(),
                                      LayerMask mask = LayerMask::Everything(),
                                      QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    bool CheckSphere(Vector3 center, float radius, LayerMask mask = kDefaultRaycastLayers,
                     QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

    // Applies moved Transforms and changed shapes now (queries do it themselves unless
    // autoSyncTransforms is off).
    void SyncTransforms();
    // One step of dt, as onPhysicsStep does with time().fixedDeltaTime. Callbacks are delivered
    // before it returns.
    void Step(float dt);
    int64_t stepCount() const { return stepCount_; }

    // ---- debug lines: recorded after each step while enabled, for the renderer to draw.
    void SetDebugDraw(bool colliders, bool contacts);
    const std::vector<DebugLine>& debugLines() const { return debugLines_; }

    // Registered Bullet objects (bodies, static colliders, movers) and rigid bodies.
    size_t objectCount() const;
    size_t bodyCount() const;

    struct Impl;

private:
    friend struct physics_detail::Access;
    Context& context_;
    std::unique_ptr<Impl> impl_;
    EventToken stepToken_;
    EventToken animateToken_;
    int64_t stepCount_ = 0;
    std::vector<DebugLine> debugLines_;
};

// The world of a Context, created on first use and kept in the Context's statics.
PhysicsWorld& GetPhysics(Context& context);
// The world if it exists (never creates one).
PhysicsWorld* FindPhysics(const Context& context);

}  // namespace engine
