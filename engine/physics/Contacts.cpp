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

uint8_t ListenerBit(bool trigger) { return trigger ? 2 : 1; }

}  // namespace

uint8_t physics_detail::Access::Listeners(const GameObject& go, uint64_t& key, uint8_t& bits) {
    const auto& comps = go.components();
    // Cheap stamp of the component list: its length and the id of its last entry. Components
    // are only appended, and ids are never reused, so any change of the list changes the stamp.
    const uint64_t stamp = (static_cast<uint64_t>(comps.size()) << 56) ^ (comps.empty() ? 0 : comps.back()->instanceId());
    if (stamp == key && key != 0) return bits;
    bits = 0;
    for (auto& c : comps) {
        if (dynamic_cast<ICollisionListener*>(c.get())) bits |= 1;
        if (dynamic_cast<ITriggerListener*>(c.get())) bits |= 2;
    }
    key = stamp;
    return bits;
}

void PhysicsWorld::Impl::GatherContacts() {
    const int64_t step = ++contactStep;
    gathered.clear();
    gatheredPoints.clear();
    // Pairs are tracked only while someone listens: a listener that turns up mid-contact
    // hears Enter on its first step, as for a new touch.
    auto touch = [&](Entry* e0, Entry* e1, Collider* c0, Collider* c1, bool trigger) -> physics_detail::Gathered* {
        const uint8_t bit = ListenerBit(trigger);
        if (!(Access::Listeners(*c0) & bit) && !(Access::Listeners(*c1) & bit)) return nullptr;
        const bool swap = c1->instanceId() < c0->instanceId();
        const PairKey key = swap ? PairKey{c1->instanceId(), c0->instanceId()} : PairKey{c0->instanceId(), c1->instanceId()};
        auto it = pairs.find(key);
        if (it == pairs.end()) it = pairs.emplace(key, ContactPair{swap ? c1 : c0, swap ? c0 : c1, trigger, false}).first;
        ContactPair& pair = it->second;
        if (pair.seenStep == step) return &gathered[pair.slot];
        pair.seenStep = step;
        pair.slot = static_cast<uint32_t>(gathered.size());
        physics_detail::Gathered& g = gathered.emplace_back();
        g.key = key;
        g.pair = &pair;
        g.a = swap ? c1 : c0;
        g.b = swap ? c0 : c1;
        g.ea = swap ? e1 : e0;
        g.eb = swap ? e0 : e1;
        g.trigger = trigger;
        g.listened = true;
        return &g;
    };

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
        if (!e0->compound && !e1->compound) {
            // One collider each side: a pair nobody listens to is skipped without reading points.
            Collider* c0 = e0->ColliderAt(-1);
            Collider* c1 = e1->ColliderAt(-1);
            const uint8_t bit = ListenerBit(trigger);
            if (!c0 || !c1 || (!(Access::Listeners(*c0) & bit) && !(Access::Listeners(*c1) & bit))) continue;
        }
        physics_detail::Gathered* last = nullptr;
        Collider* lastC0 = nullptr;
        Collider* lastC1 = nullptr;
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > (trigger ? 0.0f : kTouchSlack)) continue;
            Collider* c0 = e0->ColliderAt(pt.m_index0);
            Collider* c1 = e1->ColliderAt(pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            if (c0 != lastC0 || c1 != lastC1) {
                last = touch(e0, e1, c0, c1, trigger);
                lastC0 = c0;
                lastC1 = c1;
            }
            if (!last || trigger) continue;
            physics_detail::Gathered& g = *last;
            // Bullet's normal points from body 1 to body 0.
            const bool swap = g.a != c0;
            Vector3 normal0 = FromBt(pt.m_normalWorldOnB);
            Vector3 normalA = swap ? -normal0 : normal0;
            Vector3 pointA = FromBt(swap ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA());
            gatheredPoints.push_back({static_cast<uint32_t>(&g - gathered.data()), {pointA, normalA, pt.getDistance(), g.a, g.b}});
            g.impulseA += normalA * pt.getAppliedImpulse();
        }
    }

    std::vector<PendingEvent> events;
    events.swap(pendingExits);
    for (physics_detail::Gathered& g : gathered) {
        ContactPair& pair = *g.pair;
        if (!g.listened) continue;  // no one to tell; an owed Enter waits for a listener
        PendingEvent ev;
        ev.key = g.key;
        ev.a = g.a;
        ev.b = g.b;
        ev.trigger = g.trigger;
        // A pair whose Enter never reached anyone still owes its Enter.
        ev.phase = pair.delivered ? Phase::Stay : Phase::Enter;
        if (!g.trigger) {
            const bool enter = ev.phase == Phase::Enter;
            ev.forA = MakeCollision(g.b, g.eb);
            ev.forB = MakeCollision(g.a, g.ea);
            ev.forA.impulse = g.impulseA;
            ev.forB.impulse = -g.impulseA;
            Vector3 rel = BodyVelocity(g.ea, enter) - BodyVelocity(g.eb, enter);
            ev.forA.relativeVelocity = rel;
            ev.forB.relativeVelocity = -rel;
        }
        events.push_back(std::move(ev));
    }
    if (!gatheredPoints.empty()) {
        // Points go to their pair's event; events hold the listened pairs in gathered order.
        std::vector<int32_t> eventOf(gathered.size(), -1);
        for (size_t e = 0, k = 0; k < gathered.size(); ++k)
            if (gathered[k].listened) {
                while (e < events.size() && events[e].key != gathered[k].key) ++e;
                if (e < events.size()) eventOf[k] = static_cast<int32_t>(e);
            }
        for (const auto& gp : gatheredPoints) {
            int32_t e = eventOf[gp.slot];
            if (e < 0) continue;
            PendingEvent& ev = events[static_cast<size_t>(e)];
            ev.forA.contacts.push_back(gp.point);
            ev.forB.contacts.push_back({gp.point.point, -gp.point.normal, gp.point.separation, gp.point.otherCollider, gp.point.thisCollider});
        }
    }
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->second.seenStep == step) { ++it; continue; }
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
    if (events.empty()) return;
    // Same order every run: Exits before Enters before Stays, then by pair.
    std::stable_sort(events.begin(), events.end(), [](const PendingEvent& x, const PendingEvent& y) {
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
