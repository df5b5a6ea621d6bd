/*
 * Places projectiles and short-lived effects from one set of object pools and hands them back when
 * their time is up. Awake registers the manager for its context and subscribes to grenade
 * releases, Start fills the pools, and OnDestroy undoes this. A projectile request goes through
 * SpawnBullet, which also records the object in `bullet`; an effect goes through SpawnEffect and
 * then RecycleAfter, whose sequence waits before recycling it. Projectiles get no such timer here.
 */
#include "game/weapons/WeaponsPoolManager.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/weapons/Grenades.h"
#include "engine/physics/Collider.h"

namespace game {

namespace {

// Kept per context rather than as a global, so managers in different contexts do not replace each
// other.
struct WeaponsPoolStatics {
    engine::Ref<WeaponsPoolManager> instance;
};

}  // namespace

const char* BulletTemplateName(BulletType type) {
    // The range check comes before the array is indexed: kind 2 gives "Missile1Template", while a
    // negative value never reaches the table.
    const int i = static_cast<int>(type);
    return i >= 0 && i < kBulletTypeCount ? kBulletTemplateNames[static_cast<size_t>(i)] : "";
}

engine::Quaternion FlowRotation(engine::Vector3 flowDir) {
    // The test is on the squared length, so a direction shorter than about 1e-6 counts as none and
    // gives no turn.
    if (flowDir.sqrMagnitude() < 1e-12f) return engine::Quaternion::identity();
    const engine::Quaternion look = engine::Quaternion::LookRotation(flowDir, engine::Vector3::up());
    // The correction stands on the left because it acts on the already turned up axis. For flowDir
    // (0, 0, 1) the look is the identity and its up is (0, 1, 0), so a quarter turn about x
    // carries up onto (0, 0, 1).
    return engine::Quaternion::FromToRotation(look * engine::Vector3::up(), flowDir) * look;
}

WeaponsPoolManager* WeaponsPoolManager::instance() {
    engine::Context* ctx = engine::Context::Current();
    return ctx ? instance(*ctx) : nullptr;
}

WeaponsPoolManager* WeaponsPoolManager::instance(engine::Context& ctx) {
    auto* s = ctx.FindStatic<WeaponsPoolStatics>();
    return s ? s->instance.get() : nullptr;
}

engine::ObjectPools& WeaponsPoolManager::pools() {
    if (!pools_) pools_ = std::make_unique<engine::ObjectPools>(context());
    return *pools_;
}

void WeaponsPoolManager::Awake() {
    context().Static<WeaponsPoolStatics>().instance = this;
    pools();
    // The handler captures a bare `this`, so the token is kept for OnDestroy to unsubscribe before
    // the manager is gone.
    grenadeReleased_ = GetCharacterEvents(context()).GrenadeReleased.Subscribe(
        [this](CharacterMotor* thrower, engine::Vector3 pos, engine::Vector3 dir) { ThrowGrenade(thrower, pos, dir); });
}

ArmGrenade* WeaponsPoolManager::ThrowGrenade(CharacterMotor* thrower, engine::Vector3 pos, engine::Vector3 dir) {
    auto* g = CreateBullet<ArmGrenade>(BulletType::Grenade, pos, engine::Quaternion::LookRotation(dir), 0, false);
    if (!g) return nullptr;
    // The holder is set before Throw; without a thrower it stays null and the grenade is still
    // thrown.
    g->parentNetworkView = thrower ? thrower->GetComponent<engine::NetworkView>() : nullptr;
    g->Throw(CharacterMotor::kGrenadeThrowStrength);
    return g;
}

void WeaponsPoolManager::Start() {
    // Kinds whose template is not in this game (yet) are spawned on demand, or not at all.
    for (const Prepared& p : kPrepared)
        if (context().HasTemplate(p.templateName)) pools().CreatePool(p.templateName, p.count);
}

void WeaponsPoolManager::OnDestroy() {
    GetCharacterEvents(context()).GrenadeReleased.Unsubscribe(grenadeReleased_);
    auto& s = context().Static<WeaponsPoolStatics>();
    // If another manager has registered since, its entry must stay, so only this one's own is
    // cleared.
    if (s.instance.get() == this) s.instance.Reset();
    // The pools take their instances with them, spawned or not.
    pools_.reset();
}

engine::GameObject* WeaponsPoolManager::SpawnBullet(BulletType bulletType, engine::Vector3 position,
                                                    engine::Quaternion rotation, int parentID, bool isOriginal) {
    // Cleared first, so that a failed spawn does not leave the previous shot's object here.
    bullet.Reset();
    const char* name = BulletTemplateName(bulletType);
    if (!*name || !context().HasTemplate(name)) {
        context().log().Warn("no projectile template for kind {}", static_cast<int>(bulletType));
        return nullptr;
    }
    engine::GameObject* go = pools().Spawn(name, position, rotation);
    if (!go) return nullptr;
    bullet = go;
    if (!IsThrownBody(bulletType)) {
        if (auto* b = go->GetComponent<BaseBulletScript>()) {
            b->parentViewID = parentID;
            b->isOriginal = isOriginal;
        }
    }
    // Shooter and flag are in place before the spawn step: a bullet tests its line there.
    if (auto* pooled = go->GetComponent<PooledObject>()) pooled->OnSpawn();
    return go;
}

// By now the object has been spawned and its spawn step has run, so it goes back to its pool
// instead of staying in the scene with no one holding it.
void WeaponsPoolManager::MissingComponent(BulletType bulletType, engine::GameObject& go) {
    context().log().Warn("projectile template \"{}\" lacks the asked component", BulletTemplateName(bulletType));
    bullet.Reset();
    engine::RecycleObject(&go);
}

engine::GameObject* WeaponsPoolManager::SpawnEffect(const char* templateName, engine::Vector3 position,
                                                    engine::Quaternion rotation, engine::Transform* parent) {
    // A missing effect template is passed over without a log line, unlike a missing projectile
    // template.
    if (!context().HasTemplate(templateName)) return nullptr;
    return pools().Spawn(templateName, position, rotation, parent);
}

void WeaponsPoolManager::ShowBulletHitFX(engine::Vector3 position, engine::Vector3 flowDir, BulletType type) {
    const char* effect = nullptr;
    // Explosions keep these defaults, 2.7 seconds and no rotation; only the spark kinds shorten
    // the time to 1 second and use flowDir.
    float time = kExplosionTime;
    engine::Quaternion rotation = engine::Quaternion::identity();
    switch (type) {
        case BulletType::SmallBullet:
        case BulletType::BigBullet:
        case BulletType::BigBullet2:
        case BulletType::SciFi01:
        case BulletType::SciFi02:
        case BulletType::HotDog:
            effect = kBulletParticlesTemplate;
            time = kSparksTime;
            rotation = FlowRotation(flowDir);
            break;
        case BulletType::Missile1:
        case BulletType::Grenade:
        case BulletType::SingleTank1:
        case BulletType::DoubleTank1:
        case BulletType::FireBall: effect = kMissile1ExplosionTemplate; break;
        case BulletType::MolotovBottle: effect = kMolotovExplosionTemplate; break;
        case BulletType::BigBarrelBomb: effect = kBigBarrelBombExplosionTemplate; break;
        case BulletType::Bottle: return;
    }
    // The switch has no default, so a value matching no case arrives here with no effect chosen.
    if (!effect) return;
    if (engine::GameObject* fx = SpawnEffect(effect, position, rotation)) RecycleAfter(time, fx);
}

void WeaponsPoolManager::ShowBulletHole(const engine::RaycastHit& hit) {
    // Stuck to what it hit, so it moves with it; the pool forgets it if that object dies first.
    engine::Transform* surface = hit.collider ? &hit.collider->transform() : nullptr;
    // A surface already due for destruction would take the hole with it, so the hole is then
    // placed without a parent, as for a hit with no collider.
    if (surface && surface->gameObject().destroyPending()) surface = nullptr;
    if (engine::GameObject* hole = SpawnEffect(kBulletHoleTemplate, hit.point, FlowRotation(hit.normal), surface))
        RecycleAfter(kHoleTime, hole);
}

void WeaponsPoolManager::ShowBloodParticles(engine::Vector3 position, engine::Vector3 flowDir) {
    if (engine::GameObject* fx = SpawnEffect(kBloodParticlesTemplate, position, FlowRotation(flowDir)))
        RecycleAfter(kBloodTime, fx);
}

void WeaponsPoolManager::RecycleAfter(float time, engine::GameObject* object) {
    if (!object) return;
    StartSequence(RecycleLater(time, object));
}

// The object is held as a Ref across the wait and looked up again afterwards, since it may be
// destroyed meanwhile; a raw pointer could dangle by then.
engine::Sequence WeaponsPoolManager::RecycleLater(float time, engine::Ref<engine::GameObject> object) {
    co_await engine::Seconds{time};
    if (engine::GameObject* go = object.get()) engine::RecycleObject(go);
}

}  // namespace game
