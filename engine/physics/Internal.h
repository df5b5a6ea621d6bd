#pragma once
// Private to engine/physics: the Bullet side of the world. Never included by public headers.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/Vehicle.h"

namespace engine::physics_detail {

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(Vector3 p, Quaternion q) { return btTransform(ToBt(q), ToBt(p)); }

enum class EntryKind { Static, Body, Controller };

// Keeps a triangle mesh's data alive as long as Bullet's view of it.
struct MeshHolder {
    std::shared_ptr<const PhysicsMesh> data;
    std::unique_ptr<btTriangleIndexVertexArray> array;
};

// One Bullet collision object: a static collider (or a trigger, possibly riding on a body),
// a rigid body with its solid colliders, or a capsule mover.
struct Entry {
    EntryKind kind = EntryKind::Static;
    Collider* self = nullptr;        // Static, Controller
    Rigidbody* body = nullptr;       // Body
    Rigidbody* follow = nullptr;     // a trigger riding on this body
    std::vector<Collider*> members;  // Body: solid colliders; index = compound child
    GameObject* owner = nullptr;     // whose layer counts for the collision matrix

    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::vector<MeshHolder> meshes;
    bool compound = false;
    bool trigger = false;
    bool kinematic = false;
    bool inWorld = false;
    bool dirty = true;
    int layer = 0;

    // The owner's pose as last read or written, to notice moves made through the Transform.
    Vector3 lastPos;
    Quaternion lastRot;
    Vector3 lastScale{1, 1, 1};
    Vector3 com;          // body frame = Transform pose shifted by com (local)
    Vector3 preVelocity;  // before the current step, for relative velocity at Enter
    // Poses after the last two steps, for interpolated drawing.
    Vector3 prevPos, curPos;
    Quaternion prevRot, curRot;
    bool blended = false;  // the Transform shows a blend, not curPos/curRot
    size_t slot = 0;      // index in Impl::entries

    btRigidBody* rigid() const { return object ? btRigidBody::upcast(object.get()) : nullptr; }
    // The collider behind a part of the shape (child index for compounds).
    Collider* ColliderAt(int index) const {
        if (kind != EntryKind::Body) return self;
        if (members.empty()) return nullptr;
        if (compound && index >= 0 && static_cast<size_t>(index) < members.size()) return members[static_cast<size_t>(index)];
        return members[0];
    }
    bool moving() const { return kind != EntryKind::Static || follow != nullptr; }
    bool dynamic() const { return kind == EntryKind::Body && !kinematic; }
};

struct VehicleState;

class Raycaster final : public btVehicleRaycaster {
public:
    Raycaster(PhysicsWorld::Impl& impl, VehicleState& state) : impl_(impl), state_(state) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;
private:
    PhysicsWorld::Impl& impl_;
    VehicleState& state_;
};

struct VehicleState {
    RaycastVehicle* component = nullptr;
    btRigidBody* chassis = nullptr;
    Entry* chassisEntry = nullptr;
    std::unique_ptr<Raycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRaycastVehicle::btVehicleTuning tuning;
    size_t builtWheels = 0;
    bool inWorld = false;
};

class DebugDrawer final : public btIDebugDraw {
public:
    std::vector<DebugLine>* out = nullptr;
    int mode = 0;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
        out->push_back({FromBt(from), FromBt(to), Color(color.x(), color.y(), color.z(), 1)});
    }
    void drawContactPoint(const btVector3& p, const btVector3& n, btScalar, int, const btVector3& color) override {
        out->push_back({FromBt(p), FromBt(p + n * 0.25f), Color(color.x(), color.y(), color.z(), 1)});
    }
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int m) override { mode = m; }
    int getDebugMode() const override { return mode; }
};

class PairFilter final : public btOverlapFilterCallback {
public:
    explicit PairFilter(PhysicsWorld::Impl& impl) : impl_(impl) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
private:
    PhysicsWorld::Impl& impl_;
};

using PairKey = std::pair<uint64_t, uint64_t>;
struct PairKeyHash {
    size_t operator()(const PairKey& k) const { return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second); }
};

struct ContactPair {
    Ref<Collider> a, b;  // a has the lower instance id
    bool trigger = false;
    bool delivered = false;  // Enter reached the listeners
    int64_t seenStep = -1;   // last step with a touching point
    uint32_t slot = 0;       // index in Impl::gathered during that step
};

// One touching pair of the current step.
struct Gathered {
    PairKey key;
    ContactPair* pair = nullptr;
    Collider* a = nullptr;
    Collider* b = nullptr;
    Entry* ea = nullptr;
    Entry* eb = nullptr;
    bool trigger = false;
    bool listened = false;  // someone on either side implements the listener
    Vector3 impulseA;
};

struct GatheredPoint {
    uint32_t slot;
    ContactPoint point;  // as seen from the pair's a side
};

enum class Phase { Enter, Stay, Exit };
struct PendingEvent {
    Phase phase = Phase::Enter;
    bool trigger = false;
    PairKey key;
    Ref<Collider> a, b;
    bool muteA = false, muteB = false;  // the side that went away hears nothing
    Collision forA, forB;
};

}  // namespace engine::physics_detail

namespace engine {

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld& owner);
    ~Impl();

    PhysicsWorld& owner;
    Context& context;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    physics_detail::PairFilter filter{*this};
    physics_detail::DebugDrawer drawer;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<physics_detail::Entry>> entries;
    std::vector<physics_detail::Entry*> dirty;
    // Everything but dynamic bodies, for the cheap sync before queries; rebuilt when stale.
    std::vector<physics_detail::Entry*> nonDynamic;
    bool nonDynamicStale = true;
    std::vector<std::unique_ptr<physics_detail::VehicleState>> vehicles;
    uint32_t layerMatrix[32];
    std::set<physics_detail::PairKey> ignored;  // collider instance ids, lower first
    std::unordered_map<physics_detail::PairKey, physics_detail::ContactPair, physics_detail::PairKeyHash> pairs;
    std::vector<physics_detail::PendingEvent> pendingExits;
    std::vector<physics_detail::Gathered> gathered;  // reused every step
    std::vector<physics_detail::GatheredPoint> gatheredPoints;
    int64_t contactStep = 0;
    size_t bodies = 0;

    // ---- entries
    physics_detail::Entry* NewEntry(physics_detail::EntryKind kind);
    void RemoveEntry(physics_detail::Entry* e);
    void MarkDirty(physics_detail::Entry* e);
    void Build(physics_detail::Entry* e);
    void FlushDirty();
    void AddToWorld(physics_detail::Entry* e);
    void RemoveFromWorld(physics_detail::Entry* e);
    std::unique_ptr<btCollisionShape> MakeShape(physics_detail::Entry& e, Collider& c, Vector3 scale, bool forBody);
    // The body's world frame (at the centre of mass) from a Transform pose.
    btTransform BodyFrame(const physics_detail::Entry& e, Vector3 pos, Quaternion rot) const;
    btTransform ColliderFrame(const physics_detail::Entry& e) const;
    void WakeAround(const btVector3& min, const btVector3& max);

    // ---- registration
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c, bool dropPairs);
    void AssignCollider(Collider& c);
    void DetachCollider(Collider& c);
    void AddBody(Rigidbody& rb);
    void RemoveBody(Rigidbody& rb);
    Rigidbody* OwnerBody(const Collider& c) const;
    void DropPairsOf(Collider& c);

    // ---- stepping
    // bodiesToo: also place dynamic bodies moved through their Transform (steps do; queries
    // leave that to the next step, so a query costs little in a scene full of bodies).
    void SyncIn(bool bodiesToo = true);
    void SyncOut();
    // Takes one body's Transform pose in now.
    void Place(physics_detail::Entry* e);
    void Interpolate();
    void Step(float dt);
    void GatherContacts();
    void Deliver(std::vector<physics_detail::PendingEvent>& events);
    void DeliverSide(physics_detail::PendingEvent& ev, bool sideA);

    // ---- filtering
    bool ShouldCollide(const physics_detail::Entry& a, const physics_detail::Entry& b) const;
    bool Ignored(const physics_detail::Entry& a, const physics_detail::Entry& b) const;
    bool LayersCollide(int a, int b) const { return (layerMatrix[a & 31] >> (b & 31)) & 1u; }
    bool HitTriggers(QueryTriggerInteraction q) const {
        return q == QueryTriggerInteraction::UseGlobal ? owner.queriesHitTriggers : q == QueryTriggerInteraction::Collide;
    }

    // ---- vehicles
    void UpdateVehiclesBefore();
    void UpdateVehiclesAfter();
    void RemoveVehicleAction(physics_detail::VehicleState& v);

    // ---- queries used inside the layer (mover, vehicles)
    struct RawHit {
        physics_detail::Entry* entry = nullptr;
        Collider* collider = nullptr;
        float fraction = 1;
        btVector3 normal;
        btVector3 point;
    };
    std::vector<RawHit> RayAll(const btVector3& from, const btVector3& to, bool hitTriggers);
    bool PointInside(const physics_detail::Entry& e, Collider* c, const btVector3& p) const;
};

namespace physics_detail {
// Friend of the components: the world reaches their private state through here.
struct Access {
    static Entry*& entry(Collider& c) { return c.entry_; }
    static int& child(Collider& c) { return c.child_; }
    static Rigidbody*& owner(Collider& c) { return c.owner_; }
    static PhysicsWorld*& world(Collider& c) { return c.world_; }
    static Entry*& entry(Rigidbody& rb) { return rb.entry_; }
    static PhysicsWorld*& world(Rigidbody& rb) { return rb.world_; }
    static PhysicsWorld::Impl& impl(PhysicsWorld& w) { return *w.impl_; }
    static std::optional<Vector3>& movePosition(Rigidbody& rb) { return rb.movePosition_; }
    static std::optional<Quaternion>& moveRotation(Rigidbody& rb) { return rb.moveRotation_; }
    static Vector3& pendingVelocity(Rigidbody& rb) { return rb.velocity_; }
    static Vector3& pendingAngular(Rigidbody& rb) { return rb.angularVelocity_; }
    static const std::optional<Vector3>& centerOfMass(const Rigidbody& rb) { return rb.centerOfMass_; }
    static VehicleState*& state(RaycastVehicle& v) { return v.state_; }
    static std::vector<RaycastVehicle::WheelInput>& inputs(RaycastVehicle& v) { return v.inputs_; }
    static std::vector<WheelSettings>& wheels(RaycastVehicle& v) { return v.wheels_; }
    // Ensures the body exists in Bullet; null while not registered.
    static btRigidBody* Bullet(const Rigidbody& rb);
    // Listener kinds on the object: 1 = ICollisionListener, 2 = ITriggerListener.
    static uint8_t Listeners(const GameObject& go, uint64_t& key, uint8_t& bits);
    static uint8_t Listeners(const Collider& c) {
        uint8_t bits = Listeners(c.gameObject(), c.listenerKey_, c.listeners_);
        if (c.owner_ && &c.owner_->gameObject() != &c.gameObject())
            bits |= Listeners(c.owner_->gameObject(), c.owner_->listenerKey_, c.owner_->listeners_);
        else if (c.entry_ && c.entry_->body && &c.entry_->body->gameObject() != &c.gameObject())
            bits |= Listeners(c.entry_->body->gameObject(), c.entry_->body->listenerKey_, c.entry_->body->listeners_);
        return bits;
    }
};
}  // namespace physics_detail

}  // namespace engine
