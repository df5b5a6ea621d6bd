#pragma once
// Plain data of the physics layer: force modes, hits, contacts, listener interfaces, debug lines.
// Nothing here knows about Bullet.
#include <cstdint>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Layers.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"

namespace engine {

class Collider;
class Rigidbody;
class Transform;
class GameObject;

enum class ForceMode {
    Force,           // mass-dependent, continuous (scaled by the step)
    Acceleration,    // mass-independent, continuous
    Impulse,         // mass-dependent, at once
    VelocityChange,  // mass-independent, at once
};

// Whether a query reports trigger colliders. UseGlobal takes the world's queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

// What a capsule move touched. Bit flags.
enum CollisionFlags : uint32_t {
    CollisionNone = 0,
    CollisionSides = 1,
    CollisionAbove = 2,
    CollisionBelow = 4,
};

// Freezes axes of a rigid body (bit flags).
enum RigidbodyConstraints : uint32_t {
    ConstraintsNone = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

// Everything but "Ignore Raycast" (layer 2).
inline constexpr LayerMask kDefaultRaycastLayers{~(1u << 2)};

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
    Transform* transform = nullptr;  // the body's transform when there is one, else the collider's
};

struct ContactPoint {
    Vector3 point;
    Vector3 normal;             // points from the other collider towards this one
    float separation = 0;       // negative while penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a contact callback receives; "other" is the object on the far side.
struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other body, if any
    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;
    std::vector<ContactPoint> contacts;
    Vector3 impulse;           // total impulse of the step on this side (N*s)
    Vector3 relativeVelocity;  // this side's velocity minus the other's, before the step for Enter
};

// Components implement these to hear about contacts of colliders on their object (and, for a
// body, of the colliders in its children). Called after the physics step, never inside it.
class ICollisionListener {
public:
    virtual ~ICollisionListener() = default;
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
};

class ITriggerListener {
public:
    virtual ~ITriggerListener() = default;
    // other is the collider on the far side.
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
};

struct PhysicsBounds {
    Vector3 min;
    Vector3 max;
    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return max - min; }
};

struct DebugLine {
    Vector3 from;
    Vector3 to;
    Color color;
};

}  // namespace engine
