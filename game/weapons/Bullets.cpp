#include "game/weapons/Bullets.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/pool/ObjectPool.h"
#include "engine/render/Renderers.h"
#include "game/character/Health.h"
#include "game/weapons/Explosives.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace game {

namespace {

// Receivers and views are looked up on the collider's own object, never its parents: templates
// put their receiver where the collider is.
engine::Component* ReciverOn(const engine::GameObject& go) {
    for (const auto& c : go.components())
        if (!c->destroyPending() && dynamic_cast<IDamageReciver*>(c.get())) return c.get();
    return nullptr;
}

int ViewIdOf(const engine::GameObject& go, bool& hasView) {
    const auto* view = go.GetComponent<engine::NetworkView>();
    hasView = view != nullptr;
    return view ? view->viewID() : 0;
}

}  // namespace

// ---------------------------------------------------------------- PooledObject

void PooledObject::OnRecycle() { engine::RecycleObject(&gameObject()); }

// ---------------------------------------------------------------- BaseBulletScript

bool BaseBulletScript::flying() const {
    if (!gameObject().activeInHierarchy() || destroyPending()) return false;
    const auto* marker = gameObject().GetComponent<engine::PooledObject>();
    return !marker || marker->spawned();
}

void BaseBulletScript::OnSpawn() {
    lifeCounter = 0;
    bufLifeTime = lifeTime;
    if (!isCollider) RaycastForTarget();
}

void BaseBulletScript::UpdatePosition() {
    engine::Transform& t = transform();
    t.SetPosition(t.position() + t.forward() * (context().time().deltaTime * speed));
}

bool BaseBulletScript::LifeCheck(float dt) {
    lifeCounter += dt;
    if (bufLifeTime > lifeCounter) return true;
    OnRecycle();
    lifeCounter = 0;
    return false;
}

void BaseBulletScript::Update() {
    if (!flying()) return;
    UpdatePosition();
    LifeCheck(context().time().deltaTime);
}

void BaseBulletScript::ShowBulletBoom() { OnRecycle(); }

void BaseBulletScript::SetDamage(int val) { damage = static_cast<float>(val); }

void BaseBulletScript::OnTriggerEnter(engine::Collider& other) {
    // Gone off already in this step: the rest of the step's contacts find it back in the pool.
    if (!flying()) return;
    engine::GameObject& go = other.gameObject();
    if (go.CompareTag("Car")) {
        // The car's controller carries the car's view; the shooter's own car is passed through.
        bool hasView = false;
        const int carView = ViewIdOf(go, hasView);
        if (hasView && carView == parentViewID) return;
        if (isOriginal)
            if (auto* r = dynamic_cast<IDamageReciver*>(ReciverOn(go))) r->Damage(damage, parentViewID);
    }
    ShowBulletBoom();
}

// ---------------------------------------------------------------- GunBullet

IDamageReciver* GunBullet::targetDamageReciver() const { return dynamic_cast<IDamageReciver*>(target_.get()); }

void GunBullet::ClearTrail() {
    if (engine::ParticleSystem* trail = _trailRenderer.get()) trail->Clear();
}

void GunBullet::OnSpawn() {
    lifeCounter = 0;
    bufLifeTime = lifeTime;
    ClearTrail();
}

void GunBullet::OnRecycle() {
    BaseBulletScript::OnRecycle();
    target_.Reset();
    ClearTrail();
}

void GunBullet::SetDamage(int val) {
    BaseBulletScript::SetDamage(val);
    RaycastForTarget();
}

void GunBullet::Update() {
    if (!flying()) return;
    UpdatePosition();
    // The life is counted twice a frame, so the tracer goes back about halfway to the hit. A
    // flight shorter than a frame runs out on the first count; the second must not send the
    // same instance back again (it would be handed out to two shots).
    const float dt = context().time().deltaTime;
    if (LifeCheck(dt)) LifeCheck(dt);
}

void GunBullet::RaycastForTarget() {
    target_.Reset();
    engine::Transform& t = transform();
    engine::RaycastHit hit;
    if (!engine::GetPhysics(context()).Raycast(t.position(), t.forward(), hit, kRayDistance, targetLayers,
                                               engine::QueryTriggerInteraction::Ignore))
        return;
    if (isOriginal && hit.collider) {
        engine::GameObject& go = hit.collider->gameObject();
        if (engine::Component* r = ReciverOn(go)) {
            bool hasView = false;
            const int viewId = ViewIdOf(go, hasView);
            // A character never shoots itself; anything else with a receiver is fair game.
            if (!go.CompareTag("Player") || viewId != parentViewID) target_ = r;
        }
    }
    const float frame = 0.7f * context().time().deltaTime;
    const float flight = speed > 0 ? hit.distance / speed + frame : frame;
    DamageTargetAndBoom(flight, hit);
}

void GunBullet::DamageTargetAndBoom(float time, const engine::RaycastHit& hit) {
    bufLifeTime = time;
    if (isOriginal && hit.collider)
        if (IDamageReciver* target = targetDamageReciver()) target->Damage(damage, parentViewID);
    ShowBulletBoom(hit);
}

void GunBullet::ShowBulletBoom(const engine::RaycastHit& hit) {
    WeaponsPoolManager* pools = WeaponsPoolManager::instance(context());
    if (!pools) return;
    pools->ShowBulletHitFX(hit.point, hit.normal, type);
    if (hit.collider && hit.collider->gameObject().layer() != kNoBulletHoleLayer) pools->ShowBulletHole(hit);
}

// ---------------------------------------------------------------- Missile

void Missile::OnTriggerEnter(engine::Collider& other) {
    if (!flying() || other.isTrigger()) return;
    bool hasView = false;
    const int viewId = ViewIdOf(other.gameObject(), hasView);
    if (hasView && viewId == parentViewID) return;  // leaving the shooter's own body
    ShowBulletBoom();
}

void Missile::ShowBulletBoom() {
    const engine::Vector3 at = transform().position();
    // Only the shooter's own copy hurts, and each receiver once however many of its colliders
    // are in reach: every member watching must not multiply the damage.
    if (isOriginal) {
        for (const BlastHit& h : ReceiversInRadius(context(), at, damageRadius)) {
            bool hasView = false;
            const int viewId = ViewIdOf(*h.object, hasView);
            if (hasView && viewId == parentViewID) continue;
            h.receiver->Damage(damage, parentViewID);
        }
    }
    if (WeaponsPoolManager* pools = WeaponsPoolManager::instance(context()))
        pools->ShowBulletHitFX(at, engine::Vector3::up(), type);
    OnRecycle();
}

// ---------------------------------------------------------------- RecycleAfteTime

namespace {
engine::Sequence RecycleLater(engine::Ref<engine::GameObject> object, float seconds) {
    co_await engine::Seconds{seconds};
    if (engine::GameObject* go = object.get()) engine::RecycleObject(go);
}
}  // namespace

// The sequence stops when the object goes inactive, so a recycled effect keeps no stale timer.
void RecycleAfteTime::OnEnable() { StartSequence(RecycleLater(&gameObject(), time)); }

}  // namespace game
