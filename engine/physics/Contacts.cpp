// Contacts: read Bullet's manifolds after the step, turn them into Enter/Stay/Exit per collider
// pair, and deliver them once Bullet is done, with every receiver re-checked before each call.
#include <algorithm>
#include <unordered_map>

#include "engine/physics/Internal.h"

namespace engine {

using physics_detail::Access;
using physics_detail::ContactPair;
using physics_detail::Entry;
using physics_detail::EntryKind;
using physics_detail::FromBt;
using physics_detail::PairKey;
using physics_detail::PendingEvent;
using physics_detail::Phase;

namespace {

// Resting contacts hover around zero distance; a little slack keeps Stay from flickering.
constexpr float kTouchSlack = 0.01f;

struct Gathered {
    Collider* a = nullptr;  // lower instance id
    Collider* b = nullptr;
    Entry* ea = nullptr;
    Entry* eb = nullptr;
    bool trigger = false;
    std::vector<ContactPoint> pointsA;  // as seen from a
    Vector3 impulseA;
};

Vector3 BodyVelocity(const Entry* e, bool before) {
    if (!e) return {};
    if (before) return e->preVelocity;
    if (btRigidBody* rb = e->rigid()) return FromBt(rb->getLinearVelocity());
    return {};
}

Collision MakeCollision(Collider* other, const Entry* otherEntry) {
    Collision c;
    c.collider = other;
    if (!other) return c;
    c.rigidbody = otherEntry && otherEntry->kind == EntryKind::Body ? otherEntry->body : nullptr;
    c.gameObject = &other->gameObject();
    c.transform = c.rigidbody ? &c.rigidbody->transform() : &other->transform();
    return c;
}

bool Receiving(Collider* c) {
    return c && c->isActiveAndEnabled() && !c->destroyPending() && !c->gameObject().destroyPending() &&
           Access::entry(*c) != nullptr;
}

}  // namespace

void PhysicsWorld::Impl::GatherContacts() {
    std::unordered_map<PairKey, Gathered, physics_detail::PairKeyHash> current;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        auto* e0 = static_cast<Entry*>(m->getBody0()->getUserPointer());
        auto* e1 = static_cast<Entry*>(m->getBody1()->getUserPointer());
        if (!e0 || !e1) continue;
        const bool trigger = e0->trigger || e1->trigger;
        // Movers meet solids through their own sweeps, not through contacts.
        if (!trigger && (e0->kind == EntryKind::Controller || e1->kind == EntryKind::Controller)) continue;
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > (trigger ? 0.0f : kTouchSlack)) continue;
            Collider* c0 = e0->ColliderAt(pt.m_index0);
            Collider* c1 = e1->ColliderAt(pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const bool swap = c1->instanceId() < c0->instanceId();
            PairKey key = swap ? PairKey{c1->instanceId(), c0->instanceId()} : PairKey{c0->instanceId(), c1->instanceId()};
            Gathered& g = current[key];
            if (!g.a) {
                g.a = swap ? c1 : c0;
                g.b = swap ? c0 : c1;
                g.ea = swap ? e1 : e0;
                g.eb = swap ? e0 : e1;
                g.trigger = trigger;
            }
            if (trigger) continue;
            // Bullet's normal points from body 1 to body 0.
            Vector3 normal0 = FromBt(pt.m_normalWorldOnB);
            Vector3 normalA = swap ? -normal0 : normal0;
            Vector3 pointA = FromBt(swap ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA());
            g.pointsA.push_back({pointA, normalA, pt.getDistance(), g.a, g.b});
            g.impulseA += normalA * pt.getAppliedImpulse();
        }
    }

    std::vector<PendingEvent> events;
    events.swap(pendingExits);
    auto collisionFor = [](PendingEvent& ev, const Gathered& g, bool enter) {
        ev.forA = MakeCollision(g.b, g.eb);
        ev.forB = MakeCollision(g.a, g.ea);
        ev.forA.contacts = g.pointsA;
        ev.forA.impulse = g.impulseA;
        ev.forB.impulse = -g.impulseA;
        for (const ContactPoint& p : g.pointsA)
            ev.forB.contacts.push_back({p.point, -p.normal, p.separation, g.b, g.a});
        Vector3 rel = BodyVelocity(g.ea, enter) - BodyVelocity(g.eb, enter);
        ev.forA.relativeVelocity = rel;
        ev.forB.relativeVelocity = -rel;
    };
    for (auto& [key, g] : current) {
        auto it = pairs.find(key);
        PendingEvent ev;
        ev.key = key;
        ev.a = g.a;
        ev.b = g.b;
        ev.trigger = g.trigger;
        if (it == pairs.end()) {
            pairs.emplace(key, ContactPair{g.a, g.b, g.trigger, false});
            ev.phase = Phase::Enter;
        } else {
            // A pair whose Enter never reached anyone still owes its Enter.
            ev.phase = it->second.delivered ? Phase::Stay : Phase::Enter;
        }
        if (!g.trigger) collisionFor(ev, g, ev.phase == Phase::Enter);
        events.push_back(std::move(ev));
    }
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (current.count(it->first)) { ++it; continue; }
        if (it->second.delivered) {
            PendingEvent ev;
            ev.phase = Phase::Exit;
            ev.key = it->first;
            ev.a = it->second.a;
            ev.b = it->second.b;
            ev.trigger = it->second.trigger;
            events.push_back(std::move(ev));
        }
        it = pairs.erase(it);
    }
    // Same order every run: by pair, Exits before Enters before Stays.
    std::sort(events.begin(), events.end(), [](const PendingEvent& x, const PendingEvent& y) {
        auto rank = [](Phase p) { return p == Phase::Exit ? 0 : p == Phase::Enter ? 1 : 2; };
        if (rank(x.phase) != rank(y.phase)) return rank(x.phase) < rank(y.phase);
        return x.key < y.key;
    });
    Deliver(events);
}

void PhysicsWorld::Impl::DropPairsOf(Collider& c) {
    const uint64_t id = c.instanceId();
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->first.first != id && it->first.second != id) { ++it; continue; }
        if (it->second.delivered) {
            // The partner hears Exit after the next step; the collider going away hears nothing.
            PendingEvent ev;
            ev.phase = Phase::Exit;
            ev.key = it->first;
            ev.trigger = it->second.trigger;
            ev.a = it->second.a;
            ev.b = it->second.b;
            (it->first.first == id ? ev.muteA : ev.muteB) = true;
            pendingExits.push_back(std::move(ev));
        }
        it = pairs.erase(it);
    }
}

void PhysicsWorld::Impl::Deliver(std::vector<PendingEvent>& events) {
    delivering = true;
    for (PendingEvent& ev : events) {
        if (ev.phase == Phase::Exit) {
            // Built now: either collider may have gone since the pair broke.
            Collider* a = ev.a.get();
            Collider* b = ev.b.get();
            ev.forA = MakeCollision(b, b ? Access::entry(*b) : nullptr);
            ev.forB = MakeCollision(a, a ? Access::entry(*a) : nullptr);
            if (!ev.muteA && Receiving(a)) DeliverSide(ev, true);
            if (!ev.muteB && Receiving(ev.b.get())) DeliverSide(ev, false);
            continue;
        }
        // A collider switched off or destroyed by an earlier callback takes its pair along.
        if (!Receiving(ev.a.get()) || !Receiving(ev.b.get())) continue;
        if (ev.phase == Phase::Enter) {
            // Marked first: if a callback now removes either side, the other still hears Exit.
            auto it = pairs.find(ev.key);
            if (it != pairs.end()) it->second.delivered = true;
        }
        DeliverSide(ev, true);
        if (!Receiving(ev.a.get()) || !Receiving(ev.b.get())) continue;
        DeliverSide(ev, false);
    }
    delivering = false;
}

void PhysicsWorld::Impl::DeliverSide(PendingEvent& ev, bool sideA) {
    Collider* self = (sideA ? ev.a : ev.b).get();
    if (!self) return;
    Collider* other = (sideA ? ev.b : ev.a).get();
    if (ev.trigger && !other) return;  // OnTrigger* needs the other collider; it is gone
    // Listeners: the collider's object, and the body's object for a child collider.
    std::vector<GameObject*> objects{&self->gameObject()};
    if (Rigidbody* rb = Access::owner(*self); rb && &rb->gameObject() != objects[0]) objects.push_back(&rb->gameObject());
    else if (Entry* e = Access::entry(*self); e && e->kind == EntryKind::Body && &e->body->gameObject() != objects[0])
        objects.push_back(&e->body->gameObject());
    std::vector<Ref<Component>> receivers;
    for (GameObject* go : objects)
        for (auto& comp : go->components()) {
            if (comp->destroyPending()) continue;
            if (ev.trigger ? dynamic_cast<ITriggerListener*>(comp.get()) != nullptr
                           : dynamic_cast<ICollisionListener*>(comp.get()) != nullptr)
                receivers.emplace_back(comp.get());
        }
    Ref<Collider> otherRef(other);
    const Collision& data = sideA ? ev.forA : ev.forB;
    for (auto& ref : receivers) {
        Component* comp = ref.get();
        if (!comp || comp->destroyPending() || !comp->gameObject().activeInHierarchy()) continue;
        if (ev.phase != Phase::Exit && (!Receiving(ev.a.get()) || !Receiving(ev.b.get()))) return;
        if (ev.trigger) {
            Collider* o = otherRef.get();
            if (!o) return;
            auto* l = dynamic_cast<ITriggerListener*>(comp);
            if (ev.phase == Phase::Enter) l->OnTriggerEnter(*o);
            else if (ev.phase == Phase::Stay) l->OnTriggerStay(*o);
            else l->OnTriggerExit(*o);
        } else {
            auto* l = dynamic_cast<ICollisionListener*>(comp);
            if (ev.phase == Phase::Enter) l->OnCollisionEnter(data);
            else if (ev.phase == Phase::Stay) l->OnCollisionStay(data);
            else l->OnCollisionExit(data);
        }
    }
}

}  // namespace engine
