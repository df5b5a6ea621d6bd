/*
 * Mirrors the game's colliders, rigid bodies and character controllers into a Bullet world, with
 * one Entry per Bullet object. Solid colliders under a body share the body's entry as members; a
 * trigger, a controller or a collider without a body has its own. Changes mark an entry dirty, and
 * Build later recreates its Bullet object. A step runs SyncIn (Transforms to Bullet), the
 * simulation, SyncOut (back to Transforms) and then the contact pass, while Interpolate smooths
 * the drawn pose between steps. All of them share lastPos and lastRot, the pose physics last read
 * or wrote, so a Transform that differs from it was moved by game code.
 */
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/Internal.h"

namespace engine {

using physics_detail::Access;
using physics_detail::Entry;
using physics_detail::EntryKind;
using physics_detail::FromBt;
using physics_detail::ToBt;

namespace {

// Every object joins with all group bits; PairFilter decides who meets whom.
constexpr int kGroup = -1;
constexpr int kMask = -1;

// Exact: any write through the Transform counts as a move.
bool Same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// Compares components, so q and -q count as different although they are the same rotation.
bool Same(Quaternion a, Quaternion b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Weight of a collider in Build's centre-of-mass average, as if all had the same density. A 2x1x1
// box at scale 1 weighs 2; a type with no formula here, such as a mesh, weighs 1.
float Volume(const Collider& c, Vector3 s) {
    s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
        Vector3 z = Vector3::Scale(b->size(), s);
        return std::fabs(z.x * z.y * z.z);
    }
    if (auto* sp = dynamic_cast<const SphereCollider*>(&c)) {
        float r = sp->radius() * std::max({s.x, s.y, s.z});
        return 4.18879f * r * r * r;
    }
    if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
        float r = cap->radius(), h = cap->height();
        return 3.14159f * r * r * std::max(h - 2 * r, 0.0f) + 4.18879f * r * r * r;
    }
    return 1.0f;
}

}  // namespace

// ------------------------------------------------------------------ filter

bool physics_detail::PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    auto* oa = static_cast<btCollisionObject*>(a->m_clientObject);
    auto* ob = static_cast<btCollisionObject*>(b->m_clientObject);
    auto* ea = static_cast<const Entry*>(oa->getUserPointer());
    auto* eb = static_cast<const Entry*>(ob->getUserPointer());
    if (!ea || !eb) return true;  // a query's temporary object
    return impl_.ShouldCollide(*ea, *eb);
}

// Bullet asks when two bounding boxes start to overlap and keeps the admitted pair. A later change
// of layer, matrix or ignore list therefore has no effect on that pair until one of the objects is
// removed from the world and added again.
bool PhysicsWorld::Impl::ShouldCollide(const Entry& a, const Entry& b) const {
    if (&a == &b) return false;
    // Tested before the trigger case, so a trigger and a collider that both count as not moving
    // make no pair either.
    if (!a.moving() && !b.moving()) return false;
    const bool solid = !a.trigger && !b.trigger;
    // Solid contacts need someone the solver moves; movers sweep for themselves.
    if (solid && !a.dynamic() && !b.dynamic()) return false;
    if (!solid) {
        // A body's own triggers do not report the body.
        if (a.follow && (a.follow == b.body || a.follow == b.follow)) return false;
        // Two triggers on the same body were rejected above; only the mirrored body case is left.
        // The null test matters: without it an entry with no follow would match one with no body.
        if (b.follow && b.follow == a.body) return false;
    }
    if (!LayersCollide(a.layer, b.layer)) return false;
    if (!ignored.empty() && Ignored(a, b)) return false;
    return true;
}

bool PhysicsWorld::Impl::Ignored(const Entry& a, const Entry& b) const {
    auto each = [](const Entry& e, auto&& f) {
        if (e.kind == EntryKind::Body) {
            for (Collider* c : e.members) if (f(c)) return true;
            return false;
        }
        return e.self && f(e.self);
    };
    return each(a, [&](Collider* ca) {
        return each(b, [&](Collider* cb) {
            // Smaller id first, the order IgnoreCollision stores, so 7 against 3 and 3 against 7
            // both look up {3, 7}.
            uint64_t x = ca->instanceId(), y = cb->instanceId();
            return ignored.count({std::min(x, y), std::max(x, y)}) > 0;
        });
    });
}

// ------------------------------------------------------------------ world

PhysicsWorld::Impl::Impl(PhysicsWorld& o) : owner(o), context(o.context()) {
    // One row of 32 bits per layer, a set bit meaning the two layers collide. Everything collides
    // until IgnoreLayerCollision clears a bit.
    for (auto& row : layerMatrix) row = 0xFFFFFFFFu;
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setDebugDrawer(&drawer);
    drawer.out = &o.debugLines_;
    // Rays from inside a closed mesh do not hit its inner faces.
}

// Bullet holds raw pointers to the objects, so each one leaves the world before its entry is
// freed. Components can outlive the world, so the pointers they hold into it are cleared too.
// Vehicles go first because they act on bodies.
PhysicsWorld::Impl::~Impl() {
    for (auto& v : vehicles) {
        RemoveVehicleAction(*v);
        if (v->component) Access::state(*v->component) = nullptr;
    }
    vehicles.clear();
    for (auto& e : entries) {
        RemoveFromWorld(e.get());
        if (e->self) { Access::entry(*e->self) = nullptr; Access::world(*e->self) = nullptr; }
        for (Collider* c : e->members) { Access::entry(*c) = nullptr; Access::world(*c) = nullptr; }
        if (e->body) { Access::entry(*e->body) = nullptr; Access::world(*e->body) = nullptr; }
    }
    entries.clear();
}

PhysicsWorld::PhysicsWorld(Context& context) : context_(context), impl_(std::make_unique<Impl>(*this)) {
    // The context drives the world: game code does not have to call Step itself.
    stepToken_ = context_.onPhysicsStep.Subscribe([this] { Step(context_.time().fixedDeltaTime); });
    animateToken_ = context_.onAnimate.Subscribe([this] { impl_->Interpolate(); });
}

// Both callbacks capture this, so they must be gone before the world is.
PhysicsWorld::~PhysicsWorld() {
    context_.onPhysicsStep.Unsubscribe(stepToken_);
    context_.onAnimate.Unsubscribe(animateToken_);
}

Vector3 PhysicsWorld::gravity() const { return FromBt(impl_->world.getGravity()); }

void PhysicsWorld::SetGravity(Vector3 g) {
    // A NaN or infinite value would spread into body velocities and positions, so the old gravity
    // stays.
    if (!Finite(g)) return;
    impl_->world.setGravity(ToBt(g));
    // Bodies copy the world's gravity when they join; refresh the ones already in.
    for (auto& e : impl_->entries) {
        // Bodies with useGravity off keep their zero gravity. The others are woken, since a
        // sleeping body would not react to the new direction.
        if (btRigidBody* rb = e->rigid(); rb && e->dynamic() && e->body->useGravity()) {
            rb->setGravity(ToBt(g));
            rb->activate();
        }
    }
}

// Keeps the matrix symmetric: ignoring 3 against 5 clears bit 5 in row 3 and bit 3 in row 5.
// Layers outside 0 to 31 change nothing.
void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return;
    auto set = [&](int x, int y) {
        if (ignore) impl_->layerMatrix[x] &= ~(1u << y);
        else impl_->layerMatrix[x] |= (1u << y);
    };
    set(a, b);
    set(b, a);
    // Existing pairs were admitted under the old matrix: re-admit everyone.
    for (auto& e : impl_->entries)
        if (e->inWorld) { impl_->RemoveFromWorld(e.get()); impl_->AddToWorld(e.get()); }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !impl_->LayersCollide(a, b);
}

// The pair is stored by instance id, not by entry, so it survives rebuilds and may be set before
// either collider is registered.
void PhysicsWorld::IgnoreCollision(const Collider& a, const Collider& b, bool ignore) {
    uint64_t x = a.instanceId(), y = b.instanceId();
    if (x == y) return;
    physics_detail::PairKey key{std::min(x, y), std::max(x, y)};
    const bool had = impl_->ignored.count(key) > 0;
    // Nothing changed, so spare both objects the re-add, which would throw away their current
    // contacts.
    if (ignore == had) return;
    if (ignore) impl_->ignored.insert(key);
    else impl_->ignored.erase(key);
    // Removing an object drops its pairs, and adding it back makes Bullet ask the filter again
    // under the new list.
    for (const Collider* c : {&a, &b}) {
        Entry* e = Access::entry(const_cast<Collider&>(*c));
        if (!e) continue;
        if (e->inWorld) { impl_->RemoveFromWorld(e); impl_->AddToWorld(e); }
    }
}

bool PhysicsWorld::GetIgnoreCollision(const Collider& a, const Collider& b) const {
    uint64_t x = a.instanceId(), y = b.instanceId();
    return impl_->ignored.count({std::min(x, y), std::max(x, y)}) > 0;
}

// Applies pending rebuilds and Transform changes now; Step would otherwise do so at its start.
void PhysicsWorld::SyncTransforms() { impl_->SyncIn(); }

void PhysicsWorld::Step(float dt) {
    // Written as a negation so that NaN is rejected along with zero and negative steps. A rejected
    // step is not counted.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    ++stepCount_;
    impl_->Step(dt);
}

void PhysicsWorld::SetDebugDraw(bool colliders, bool contacts) {
    int mode = 0;
    if (colliders) mode |= btIDebugDraw::DBG_DrawWireframe;
    if (contacts) mode |= btIDebugDraw::DBG_DrawContactPoints;
    impl_->drawer.setDebugMode(mode);
    // Step refreshes the lines only while a mode is set, so the last ones would otherwise stay on
    // screen.
    if (!mode) debugLines_.clear();
}

// Counts entries, not colliders: a body with three solid colliders adds one.
size_t PhysicsWorld::objectCount() const { return impl_->entries.size(); }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies; }

namespace {
// Lets the Context own the world through a type it can create empty, since PhysicsWorld itself
// needs the Context to be constructed.
struct PhysicsHolder {
    std::unique_ptr<PhysicsWorld> world;
};
}  // namespace

// Creates the world on first use. The context keeps ownership, so the reference is valid only as
// long as the context's holder.
PhysicsWorld& GetPhysics(Context& context) {
    auto& holder = context.Static<PhysicsHolder>();
    if (!holder.world) holder.world = std::make_unique<PhysicsWorld>(context);
    return *holder.world;
}

// Unlike GetPhysics this does not create a world; it returns null when nobody has asked for one
// yet.
PhysicsWorld* FindPhysics(const Context& context) {
    auto* holder = context.FindStatic<PhysicsHolder>();
    return holder ? holder->world.get() : nullptr;
}

// ------------------------------------------------------------------ entries

Entry* PhysicsWorld::Impl::NewEntry(EntryKind kind) {
    // Allocated on its own so the address stays put while the entries vector grows or swaps;
    // components, the dirty list and Bullet's user pointers all hold it.
    auto e = std::make_unique<Entry>();
    e->kind = kind;
    e->slot = entries.size();
    Entry* raw = e.get();
    entries.push_back(std::move(e));
    nonDynamicStale = true;
    if (kind == EntryKind::Body) ++bodies;
    // Only queued here: the caller must fill in self or body before the next flush, because Build
    // reads them.
    MarkDirty(raw);
    return raw;
}

// Frees the entry, so the caller must clear any component pointer to it. The last entry moves into
// the gap: removing slot 1 of 4 puts the entry from slot 3 there and updates its slot. The order
// of entries is therefore not stable.
void PhysicsWorld::Impl::RemoveEntry(Entry* e) {
    RemoveFromWorld(e);
    // The cached list and the dirty queue hold raw pointers; both must forget this entry before it
    // is freed.
    nonDynamicStale = true;
    std::erase(dirty, e);
    if (e->kind == EntryKind::Body) --bodies;
    const size_t slot = e->slot;
    if (slot + 1 != entries.size()) {
        std::swap(entries[slot], entries.back());
        entries[slot]->slot = slot;
    }
    entries.pop_back();
}

// The flag alone does not prove that the entry is queued, so a flagged one is searched for. A
// second copy can still arise when an entry is built directly and marked again, but FlushDirty
// skips it by the flag.
void PhysicsWorld::Impl::MarkDirty(Entry* e) {
    if (!e->dirty) {
        e->dirty = true;
        dirty.push_back(e);
    } else if (std::find(dirty.begin(), dirty.end(), e) == dirty.end()) {
        dirty.push_back(e);
    }
}

void PhysicsWorld::Impl::FlushDirty() {
    while (!dirty.empty()) {
        Entry* e = dirty.back();
        dirty.pop_back();
        // The entry may have been built since it was queued, for example a controller in
        // AssignCollider; the cleared flag prevents a second build.
        if (e->dirty) Build(e);
    }
}

void PhysicsWorld::Impl::AddToWorld(Entry* e) {
    if (e->inWorld || !e->object) return;
    if (e->kind == EntryKind::Controller && !static_cast<CharacterController*>(e->self)->detectCollisions()) return;
    // Must be set before the add, because the filter reads it while pairs form. SyncIn compares
    // this copy with the object's layer to notice a change.
    e->layer = e->owner ? e->owner->layer() : 0;
    if (btRigidBody* rb = e->rigid()) world.addRigidBody(rb, kGroup, kMask);
    else world.addCollisionObject(e->object.get(), kGroup, kMask);
    e->inWorld = true;
}

void PhysicsWorld::Impl::RemoveFromWorld(Entry* e) {
    if (!e->inWorld) return;
    if (btRigidBody* rb = e->rigid()) world.removeRigidBody(rb);
    else world.removeCollisionObject(e->object.get());
    e->inWorld = false;
}

// Builds the shape at world scale, with mirrored scales made positive. Returns null when there is
// nothing to collide with, such as an empty mesh. The caller owns the shape, but the data under a
// triangle mesh is stored in e.meshes and must outlive it.
std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::MakeShape(Entry& e, Collider& c, Vector3 s, bool forBody) {
    s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    // Zero, negative and non-finite sizes become a tiny positive one, so Bullet does not get a
    // degenerate shape.
    auto positive = [](float v) { return std::isfinite(v) && v > 1e-5f ? v : 1e-5f; };
    if (auto* b = dynamic_cast<BoxCollider*>(&c)) {
        // Bullet wants half extents: a size of (2, 1, 1) at scale 1 becomes (1, 0.5, 0.5).
        Vector3 h = Vector3::Scale(b->size(), s) * 0.5f;
        auto shape = std::make_unique<btBoxShape>(btVector3(positive(std::fabs(h.x)), positive(std::fabs(h.y)), positive(std::fabs(h.z))));
        // Bullet keeps the margin inside the box; thin boxes need a thinner one.
        float smallest = std::min({std::fabs(h.x), std::fabs(h.y), std::fabs(h.z)});
        // A box 0.1 thick has a half extent of 0.05 and so gets a margin of 0.025; a flat one gets
        // 0.001.
        if (smallest < 0.08f) shape->setMargin(std::max(smallest * 0.5f, 0.001f));
        return shape;
    }
    // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, 3, 2)
    // gives 1.5.
    if (auto* sp = dynamic_cast<SphereCollider*>(&c)) return std::make_unique<btSphereShape>(positive(sp->radius() * std::max({s.x, s.y, s.z})));
    if (auto* cc = dynamic_cast<CharacterController*>(&c)) {
        float r = positive(cc->radius() * std::max(s.x, s.z));
        // Bullet measures a capsule between the centres of its caps, while height here includes
        // them: height 2 with radius 0.5 gives 1. A capsule shorter than its caps becomes a
        // sphere.
        float h = std::max(cc->height() * s.y - 2 * r, 0.0f);
        return std::make_unique<btCapsuleShape>(r, h);
    }
    if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
        int axis = static_cast<int>(cap->direction());
        float along = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
        // The scale along the axis stretches the height, the larger of the other two the radius.
        // With radius 0.5, height 2, direction X and scale (2, 1, 3) the radius is 1.5 and the cap
        // distance 4 - 3 = 1.
        float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        float r = positive(cap->radius() * across);
        float h = std::max(cap->height() * along - 2 * r, 0.0f);
        if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
        if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
        return std::make_unique<btCapsuleShape>(r, h);
    }
    if (auto* m = dynamic_cast<MeshCollider*>(&c)) {
        const auto& mesh = m->mesh();
        if (!mesh || mesh->vertices.empty()) return nullptr;
        bool convex = m->convex();
        // Bullet's triangle mesh shape does not support dynamic bodies. Kinematic ones keep the
        // exact mesh. Only the local flag changes, so the collider's own setting stays as it was.
        if (!convex && forBody && e.body && !e.body->isKinematic()) {
            context.log().Warn("MeshCollider on '{}': a moving body needs a convex mesh; using its hull", c.name());
            convex = true;
        }
        if (convex) {
            // The hull copies its points, reading three floats at each Vector3, so unlike the
            // triangle mesh below it needs no holder to keep the mesh alive.
            auto hull = std::make_unique<btConvexHullShape>(&mesh->vertices[0].x, static_cast<int>(mesh->vertices.size()), sizeof(Vector3));
            hull->setLocalScaling(ToBt(s));
            hull->optimizeConvexHull();
            // Bullet grows hulls by their margin; keep the growth small.
            hull->setMargin(0.005f);
            return hull;
        }
        if (mesh->indices.size() < 3) return nullptr;
        // Bullet only points at the vertex and index arrays. The holder shares the mesh data and
        // owns the array description for as long as the entry keeps the shape.
        physics_detail::MeshHolder holder;
        holder.data = mesh;
        auto* indices = const_cast<int*>(mesh->indices.data());
        auto* vertices = const_cast<float*>(&mesh->vertices[0].x);
        holder.array = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(mesh->indices.size() / 3), indices, static_cast<int>(3 * sizeof(int)),
            static_cast<int>(mesh->vertices.size()), vertices, static_cast<int>(sizeof(Vector3)));
        auto shape = std::make_unique<btBvhTriangleMeshShape>(holder.array.get(), true);
        if (s != Vector3::one()) shape->setLocalScaling(ToBt(s));
        e.meshes.push_back(std::move(holder));
        return shape;
    }
    return nullptr;
}

// Bullet puts a body's origin at its centre of mass, the Transform does not. With com (0, 1, 0) an
// unrotated body at (5, 0, 0) sits at (5, 1, 0) in Bullet; SyncOut undoes this.
btTransform PhysicsWorld::Impl::BodyFrame(const Entry& e, Vector3 pos, Quaternion rot) const {
    return btTransform(ToBt(rot), ToBt(pos + rot * e.com));
}

// Static, trigger and mover entries sit at their collider's centre.
btTransform PhysicsWorld::Impl::ColliderFrame(const Entry& e) const {
    Transform& t = e.self->transform();
    Vector3 s = t.lossyScale();
    Quaternion r = t.rotation();
    Vector3 p = t.position() + r * Vector3::Scale(e.self->center(), s);
    // A controller's capsule stays upright however its object is turned; the rotation still
    // applies to the centre offset above.
    if (e.kind == EntryKind::Controller) r = Quaternion::identity();
    return ToBt(p, r);
}

// Throws away the entry's Bullet object and shapes and makes them anew from the components'
// current settings. Raw Bullet pointers taken from the entry before the call are dangling
// afterwards.
void PhysicsWorld::Impl::Build(Entry* e) {
    e->dirty = false;
    nonDynamicStale = true;
    btVector3 oldLinear(0, 0, 0), oldAngular(0, 0, 0);
    bool hadBody = false;
    // Carried over to the new body, so that adding a collider to a moving body does not stop it.
    if (btRigidBody* old = e->rigid()) {
        oldLinear = old->getLinearVelocity();
        oldAngular = old->getAngularVelocity();
        hadBody = true;
    }
    RemoveFromWorld(e);
    // Freed from the user down to the used: the object points at its shape, a compound at its
    // parts, a triangle mesh at its holder.
    e->object.reset();
    e->shape.reset();
    e->parts.clear();
    e->meshes.clear();
    e->compound = false;

    if (e->kind != EntryKind::Body) {
        Collider& c = *e->self;
        Transform& t = c.transform();
        e->owner = &c.gameObject();
        e->trigger = c.isTrigger();
        e->shape = MakeShape(*e, c, t.lossyScale(), false);
        // The object stays null, which AddToWorld, SyncIn and SyncOut test for.
        if (!e->shape) return;  // nothing to collide with (an empty mesh)
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(e->shape.get());
        obj->setWorldTransform(ColliderFrame(*e));
        obj->setFriction(c.friction());
        obj->setRestitution(c.bounciness());
        int flags = obj->getCollisionFlags();
        // An entry that follows a body moves with it, so it is kinematic rather than static.
        if (e->kind == EntryKind::Controller || e->follow) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        else flags |= btCollisionObject::CF_STATIC_OBJECT;
        // Overlaps are still detected, but the solver pushes nothing apart.
        if (e->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        obj->setCollisionFlags(flags);
        // Triggers and movers must keep meeting sleeping bodies; plain statics sleep like Bullet's.
        if (e->trigger || e->kind == EntryKind::Controller || e->follow) obj->setActivationState(DISABLE_DEACTIVATION);
        else obj->setActivationState(ISLAND_SLEEPING);
        obj->setUserPointer(e);
        e->object = std::move(obj);
        e->lastPos = t.position();
        e->lastRot = t.rotation();
        e->lastScale = t.lossyScale();
        // No compound here, hence no child index.
        Access::child(c) = -1;
        AddToWorld(e);
        return;
    }

    Rigidbody& rb = *e->body;
    Transform& bt = rb.transform();
    e->owner = &rb.gameObject();
    e->trigger = false;
    e->kinematic = rb.isKinematic();
    const Vector3 bodyPos = bt.position();
    const Quaternion bodyRot = bt.rotation();
    const Quaternion invRot = Quaternion::Inverse(bodyRot);

    // Where each member sits in the body's (unscaled) frame.
    struct Part { Collider* c; Vector3 pos; Quaternion rot; Vector3 scale; };
    std::vector<Part> parts;
    for (Collider* c : e->members) {
        Transform& t = c->transform();
        Vector3 s = t.lossyScale();
        Vector3 centre = t.position() + t.rotation() * Vector3::Scale(c->center(), s);
        // With an unrotated body at (5, 0, 0), a collider centred at (6, 1, 0) lands at (1, 1, 0).
        // Scale travels separately because a Bullet transform has none; MakeShape bakes it into
        // the shape.
        parts.push_back({c, invRot * (centre - bodyPos), invRot * t.rotation(), s});
    }
    // A centre set on the body wins. Otherwise it is the volume-weighted mean: volume 1 at x = 0
    // and 3 at x = 4 give 12 / 4 = 3. A body without colliders uses its own origin.
    if (auto& com = Access::centerOfMass(rb)) {
        e->com = *com;
    } else {
        Vector3 sum;
        float total = 0;
        for (auto& p : parts) {
            float v = Volume(*p.c, p.scale);
            sum += p.pos * v;
            total += v;
        }
        e->com = total > 0 ? sum / total : Vector3::zero();
    }

    // One collider on the body's own object, centred and unrotated, can be the body's shape
    // directly. Any offset needs a compound, since a bare shape sits at the body's origin.
    const bool single = parts.size() == 1 && &parts[0].c->gameObject() == &rb.gameObject() &&
                        parts[0].pos.sqrMagnitude() < 1e-12f && parts[0].rot == Quaternion::identity() &&
                        e->com.sqrMagnitude() < 1e-12f;
    if (single) {
        e->shape = MakeShape(*e, *parts[0].c, parts[0].scale, true);
        Access::child(*parts[0].c) = -1;
    }
    // Also reached when the single collider yields no shape, and for a body with no colliders,
    // which gets an empty compound because Bullet needs some shape.
    if (!e->shape) {
        auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(parts.size()));
        std::vector<Collider*> kept;
        for (auto& p : parts) {
            auto child = MakeShape(*e, *p.c, p.scale, true);
            if (!child) { Access::child(*p.c) = -1; continue; }
            // Relative to the centre of mass, which is the origin of the frame BodyFrame gives
            // Bullet. The compound keeps a raw pointer; e->parts owns the child.
            compound->addChildShape(ToBt(p.pos - e->com, p.rot), child.get());
            Access::child(*p.c) = static_cast<int>(kept.size());
            kept.push_back(p.c);
            e->parts.push_back(std::move(child));
        }
        // Members without a usable shape stay registered but out of the compound's index.
        for (Collider* c : e->members)
            if (std::find(kept.begin(), kept.end(), c) == kept.end()) kept.push_back(c);
        // Child index i of the compound must match members[i]. If B of A, B, C has no shape, the
        // order becomes A, C, B with indices 0, 1 and -1.
        e->members = std::move(kept);
        e->compound = true;
        e->shape = std::move(compound);
    }

    const float mass = e->kinematic ? 0.0f : rb.mass();
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (e->parts.empty() && !single) inertia = btVector3(1, 1, 1) * (mass / 6.0f);
        else e->shape->calculateLocalInertia(mass, inertia);
    }
    // No motion state is passed; SyncOut reads the world transform itself.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, e->shape.get(), inertia);
    info.m_startWorldTransform = BodyFrame(*e, bodyPos, bodyRot);
    // Bullet multiplies velocity by (1 - damping)^dt, so this conversion yields a decay of
    // exp(-drag * dt). Drag 0 gives damping 0, drag 1 about 0.63.
    info.m_linearDamping = Mathf::Clamp01(1.0f - std::exp(-rb.drag()));
    info.m_angularDamping = Mathf::Clamp01(1.0f - std::exp(-rb.angularDrag()));
    // Bullet stores one friction and one restitution per body, so the first member supplies them.
    info.m_friction = e->members.empty() ? 0.6f : e->members[0]->friction();
    info.m_restitution = e->members.empty() ? 0.0f : e->members[0]->bounciness();
    info.m_linearSleepingThreshold = rb.sleepThreshold();
    info.m_angularSleepingThreshold = rb.sleepThreshold() * 1.25f;
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserPointer(e);
    if (e->kinematic) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A kinematic body is moved from outside, so it must not fall asleep between moves.
        body->setActivationState(DISABLE_DEACTIVATION);
    } else {
        if (hadBody) {
            body->setLinearVelocity(oldLinear);
            body->setAngularVelocity(oldAngular);
        } else {
            // First build: use the velocities set on the component before a Bullet body existed.
            body->setLinearVelocity(ToBt(Access::pendingVelocity(rb)));
            body->setAngularVelocity(ToBt(Access::pendingAngular(rb)));
        }
    }
    const uint32_t k = rb.constraints();
    // A factor of 0 cancels motion along that world axis, 1 leaves it free.
    body->setLinearFactor(btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1, k & FreezePositionZ ? 0 : 1));
    body->setAngularFactor(btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1, k & FreezeRotationZ ? 0 : 1));
    if (rb.continuousCollision() && !e->kinematic) {
        btVector3 mn, mx;
        // Sweeping starts once a step moves the body further than its smallest half extent. For a
        // 1 x 1 x 0.2 box that is about 0.1, with a swept sphere of 0.08 that fits inside. The
        // floor of 0.01 covers flat and empty shapes.
        e->shape->getAabb(btTransform::getIdentity(), mn, mx);
        const btVector3 half = (mx - mn) * 0.5f;
        const float smallest = std::max(std::min({half.x(), half.y(), half.z()}), 0.01f);
        body->setCcdMotionThreshold(smallest);
        body->setCcdSweptSphereRadius(smallest * 0.8f);
    }
    e->object = std::move(body);
    e->lastPos = bodyPos;
    e->lastRot = bodyRot;
    // Both ends of the blend start at the current pose, so Interpolate does not sweep in from an
    // earlier one.
    e->prevPos = e->curPos = bodyPos;
    e->prevRot = e->curRot = bodyRot;
    e->blended = false;
    e->lastScale = bt.lossyScale();
    AddToWorld(e);
    btRigidBody* r = e->rigid();
    if (!e->kinematic) {
        // Must follow AddToWorld, because joining the world overwrites a body's gravity.
        if (rb.useGravity()) r->setGravity(world.getGravity());
        else {
            // The flag keeps later re-adds, such as after a layer change, from giving gravity
            // back; the line below clears what this first add set.
            r->setFlags(r->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            r->setGravity(btVector3(0, 0, 0));
        }
    }
}

// Sleeping bodies do not notice that a static object moved away from under them or into them, so
// the dynamic ones whose boxes touch the region are woken by hand.
void PhysicsWorld::Impl::WakeAround(const btVector3& min, const btVector3& max) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (auto* rb = btRigidBody::upcast(o); rb && !rb->isStaticOrKinematicObject()) rb->activate(true);
            return true;
        }
    } waker;
    broadphase.aabbTest(min, max, waker);
}

// ------------------------------------------------------------------ registration

Rigidbody* PhysicsWorld::Impl::OwnerBody(const Collider& c) const {
    // The nearest body wins, starting at the collider's own object. Bodies without an entry are
    // passed over, which RemoveBody relies on when it hands colliders to an outer body.
    for (Transform* t = &c.transform(); t; t = t->parent()) {
        for (Rigidbody* rb : t->gameObject().GetComponents<Rigidbody>())
            if (Access::entry(*rb)) return rb;
    }
    return nullptr;
}

void PhysicsWorld::Impl::AddCollider(Collider& c) {
    Access::world(c) = &owner;
    AssignCollider(c);
}

// A controller gets its own entry, built at once. A solid collider under a body joins that body's
// members and forces a rebuild. The rest, triggers and colliders without a body, get their own
// entry, which follows the body if there is one.
void PhysicsWorld::Impl::AssignCollider(Collider& c) {
    if (dynamic_cast<CharacterController*>(&c)) {
        Entry* e = NewEntry(EntryKind::Controller);
        e->self = &c;
        Access::entry(c) = e;
        Access::owner(c) = nullptr;
        Build(e);
        return;
    }
    Rigidbody* rb = OwnerBody(c);
    Access::owner(c) = rb;
    if (rb && !c.isTrigger()) {
        Entry* e = Access::entry(*rb);
        e->members.push_back(&c);
        Access::entry(c) = e;
        MarkDirty(e);
        return;
    }
    Entry* e = NewEntry(EntryKind::Static);
    e->self = &c;
    e->follow = rb;
    Access::entry(c) = e;
}

// Takes the collider out of its entry but leaves its world pointer set, so AssignCollider can
// place it again. An entry that served only this collider is freed.
void PhysicsWorld::Impl::DetachCollider(Collider& c) {
    Entry* e = Access::entry(c);
    if (!e) return;
    if (e->kind == EntryKind::Body) {
        std::erase(e->members, &c);
        MarkDirty(e);
    } else {
        RemoveEntry(e);
    }
    Access::entry(c) = nullptr;
    Access::child(c) = -1;
    Access::owner(c) = nullptr;
}

void PhysicsWorld::Impl::RemoveCollider(Collider& c, bool dropPairs) {
    // Comes before the detach, while the collider still has its entry.
    if (dropPairs) DropPairsOf(c);
    DetachCollider(c);
    Access::world(c) = nullptr;
}

void PhysicsWorld::Impl::AddBody(Rigidbody& rb) {
    Access::world(rb) = &owner;
    Entry* e = NewEntry(EntryKind::Body);
    e->body = &rb;
    // Set before the loop, since OwnerBody only finds bodies that have an entry.
    Access::entry(rb) = e;
    // Colliders below that were static (or on an outer body) now belong to this one.
    for (Collider* c : rb.gameObject().GetComponentsInChildren<Collider>()) {
        if (Access::world(*c) != &owner || dynamic_cast<CharacterController*>(c)) continue;
        // Colliders under a nested inner body resolve to that one and stay where they are.
        if (OwnerBody(*c) == &rb && Access::owner(*c) != &rb) {
            DetachCollider(*c);
            AssignCollider(*c);
        }
    }
}

void PhysicsWorld::Impl::RemoveBody(Rigidbody& rb) {
    Entry* e = Access::entry(rb);
    if (!e) return;
    // A copy, because DetachCollider erases from e->members. Followers are collected first and
    // detached afterwards, as detaching them removes entries from the vector being walked.
    std::vector<Collider*> moving = e->members;
    for (auto& other : entries)
        if (other->follow == &rb) moving.push_back(other->self);
    for (Collider* c : moving) DetachCollider(*c);
    RemoveEntry(Access::entry(rb));
    // Cleared before the reassignment, so OwnerBody skips this body and finds an outer one or
    // none.
    Access::entry(rb) = nullptr;
    Access::world(rb) = nullptr;
    for (Collider* c : moving) AssignCollider(*c);
}

// ------------------------------------------------------------------ stepping

void PhysicsWorld::Impl::Place(Entry* e) {
    if (e->dirty) Build(e);
    if (!e->object) return;
    Rigidbody& rb = *e->body;
    Transform& t = rb.transform();
    auto& mp = Access::movePosition(rb);
    auto& mr = Access::moveRotation(rb);
    Vector3 pos = t.position();
    Quaternion rot = t.rotation();
    const bool moved = !Same(pos, e->lastPos) || !Same(rot, e->lastRot);
    if (!moved && !mp && !mr) return;
    if (t.lossyScale() != e->lastScale) { Build(e); return; }
    // A requested move overrides the Transform's pose and is used up by this call.
    if (mp) pos = *mp;
    if (mr) rot = *mr;
    mp.reset();
    mr.reset();
    btRigidBody* body = e->rigid();
    btTransform frame = BodyFrame(*e, pos, rot);
    body->setWorldTransform(frame);
    if (!e->kinematic) {
        // Placed, not swept: nothing in between is pushed.
        body->setInterpolationWorldTransform(frame);
        body->activate(true);
    }
    // A requested move has to reach the Transform too. The pose is then read back rather than
    // reused, because Same is exact and must match what the Transform returns next time.
    if (!Same(pos, t.position()) || !Same(rot, t.rotation())) t.SetPositionAndRotation(pos, rot);
    e->lastPos = t.position();
    e->lastRot = t.rotation();
    // A placed body is drawn where it was placed, not swept there.
    e->prevPos = e->curPos = e->lastPos;
    e->prevRot = e->curRot = e->lastRot;
    e->blended = false;
    // Refreshes the broadphase box now, so a query before the next step finds the body in its new
    // place.
    if (e->inWorld) world.updateSingleAabb(body);
}

// With bodiesToo false only entries that are not dynamic are visited, from a cached list, which
// spares walking all the dynamic bodies. Dirty entries are rebuilt in both cases.
void PhysicsWorld::Impl::SyncIn(bool bodiesToo) {
    FlushDirty();
    if (!bodiesToo && nonDynamicStale) {
        nonDynamic.clear();
        for (auto& e : entries)
            if (!e->dynamic()) nonDynamic.push_back(e.get());
        nonDynamicStale = false;
    }
    const size_t count = bodiesToo ? entries.size() : nonDynamic.size();
    for (size_t i = 0; i < count; ++i) {
        Entry* e = bodiesToo ? entries[i].get() : nonDynamic[i];
        if (!e->object) continue;
        // The filter judged existing pairs by the old layer; the re-add copies the new one and has
        // them judged again.
        if (e->owner && e->owner->layer() != e->layer && e->inWorld) {
            RemoveFromWorld(e);
            AddToWorld(e);
        }
        if (e->kind == EntryKind::Body) {
            Place(e);
            continue;
        }
        Transform& t = e->self->transform();
        Vector3 pos = t.position();
        Quaternion rot = t.rotation();
        if (Same(pos, e->lastPos) && Same(rot, e->lastRot) && Same(t.lossyScale(), e->lastScale)) continue;
        // Scale is baked into the shape, so it takes a rebuild rather than a move.
        if (!Same(t.lossyScale(), e->lastScale)) { Build(e); continue; }
        btVector3 oldMin, oldMax;
        // Taken before the move; the old box is needed to wake what rested there.
        e->object->getCollisionShape()->getAabb(e->object->getWorldTransform(), oldMin, oldMax);
        e->object->setWorldTransform(ColliderFrame(*e));
        e->lastPos = pos;
        e->lastRot = rot;
        if (!e->inWorld) continue;
        world.updateSingleAabb(e->object.get());
        if (e->kind == EntryKind::Static && !e->trigger && !e->follow) {
            btVector3 newMin, newMax;
            e->object->getCollisionShape()->getAabb(e->object->getWorldTransform(), newMin, newMax);
            // Union of both places: a wall going from x 0..1 to 3..4 wakes bodies over 0..4, those
            // that lost their support as well as those now touched.
            newMin.setMin(oldMin);
            newMax.setMax(oldMax);
            WakeAround(newMin, newMax);
        }
    }
}

void PhysicsWorld::Impl::SyncOut() {
    for (auto& up : entries) {
        Entry* e = up.get();
        if (e->kind != EntryKind::Body || !e->dynamic() || !e->object) continue;
        btRigidBody* body = e->rigid();
        const bool interpolate = e->body->interpolate();
        // A sleeping body has no new pose, so the blend collapses onto the current one. If
        // Interpolate left the Transform at an in-between pose, carry on once to write the final
        // one.
        if (!body->isActive()) {
            if (interpolate) { e->prevPos = e->curPos; e->prevRot = e->curRot; }
            if (!e->blended) continue;
        }
        const btTransform& w = body->getWorldTransform();
        Quaternion rot = FromBt(w.getRotation());
        // Reverse of BodyFrame: steps back from the centre of mass to the Transform's origin.
        Vector3 pos = FromBt(w.getOrigin()) - rot * e->com;
        Transform& t = e->body->transform();
        t.SetPositionAndRotation(pos, rot);
        // Records our own write, so the next Place does not take it for a move by game code.
        e->lastPos = t.position();
        e->lastRot = t.rotation();
        e->blended = false;
        if (interpolate) {
            e->prevPos = e->curPos;
            e->prevRot = e->curRot;
            e->curPos = e->lastPos;
            e->curRot = e->lastRot;
        }
    }
    // Triggers riding on bodies follow them right away.
    for (auto& up : entries) {
        // A separate pass, because a follower's Transform is right only once the bodies above it
        // have been written.
        Entry* e = up.get();
        if (!e->follow || !e->object) continue;
        Transform& t = e->self->transform();
        e->object->setWorldTransform(ColliderFrame(*e));
        e->lastPos = t.position();
        e->lastRot = t.rotation();
        if (e->inWorld) world.updateSingleAabb(e->object.get());
    }
}

void PhysicsWorld::Impl::Interpolate() {
    const Time& time = context.time();
    if (!(time.fixedDeltaTime > 0)) return;
    // How far the frame lies past the last step: time 1.01, fixedTime 1.00 and a step of 0.02 give
    // 0.5. Drawing runs from the previous pose to the current one, so it lags the simulation by up
    // to a step.
    const float alpha = Mathf::Clamp01(static_cast<float>((time.time - time.fixedTime) / time.fixedDeltaTime));
    for (auto& up : entries) {
        Entry* e = up.get();
        if (e->kind != EntryKind::Body || !e->dynamic() || !e->object || !e->body->interpolate()) continue;
        Transform& t = e->body->transform();
        // Moved by game code since the step: that move wins (the next step picks it up).
        if (!Same(t.position(), e->lastPos) || !Same(t.rotation(), e->lastRot)) continue;
        t.SetPositionAndRotation(Vector3::Lerp(e->prevPos, e->curPos, alpha), Quaternion::Slerp(e->prevRot, e->curRot, alpha));
        // The blended pose is recorded as ours, so Place leaves the Bullet body alone; blended
        // tells SyncOut that the Transform is not at the simulated pose.
        e->lastPos = t.position();
        e->lastRot = t.rotation();
        e->blended = true;
    }
}

void PhysicsWorld::Impl::Step(float dt) {
    // First, so the simulation sees poses and rebuilt shapes from this frame's game code.
    SyncIn();
    UpdateVehiclesBefore();
    // The solver overwrites velocities, so the speed before impact has to be saved now.
    for (auto& e : entries)
        if (btRigidBody* rb = e->rigid()) e->preVelocity = FromBt(rb->getLinearVelocity());
    // One step of exactly dt: the Context already runs the fixed-step loop and its catch-up bound.
    world.stepSimulation(dt, 0, dt);
    SyncOut();
    UpdateVehiclesAfter();
    if (drawer.mode) {
        // Cleared per step, so the list holds the lines of the latest step only.
        owner.debugLines_.clear();
        world.debugDrawWorld();
    }
    // Runs last, when the Transforms already show the result of the step.
    GatherContacts();
}

}  // namespace engine
