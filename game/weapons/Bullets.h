#pragma once
// Projectiles. They are not networked: every member spawns its own copy of each shot from its
// pool, and only the damage calls of the targets' receivers travel.
//
//   BaseBulletScript  flies straight for its life; a trigger contact recycles it, and only a car
//                     that is not the shooter's own takes damage (from the shooter's copy).
//   GunBullet         decides its hit when the weapon sets its damage: one line test, damage and
//                     effects at once; what flies after that is only the tracer.
//   Missile           goes off on contact and hurts everything in its radius once, from the
//                     shooter's copy only.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine { class ParticleSystem; class Texture; }

namespace game {

class IDamageReciver;

enum class BulletType : int32_t {
    SmallBullet = 0,
    BigBullet = 1,
    Missile1 = 2,
    BigBullet2 = 3,
    Grenade = 4,
    SingleTank1 = 5,
    DoubleTank1 = 6,
    FireBall = 7,
    Bottle = 8,
    MolotovBottle = 9,
    BigBarrelBomb = 10,
    SciFi01 = 11,
    SciFi02 = 12,
    HotDog = 13,
};
inline constexpr int kBulletTypeCount = 14;

// Grenades, bottles and the barrel bomb are thrown bodies: the thrower sets their holder itself.
constexpr bool IsThrownBody(BulletType t) {
    return t == BulletType::Grenade || t == BulletType::Bottle || t == BulletType::MolotovBottle ||
           t == BulletType::BigBarrelBomb;
}

// The surfaces a bullet hole never sticks to.
inline constexpr int kNoBulletHoleLayer = 11;

// Base of every pooled game object: the pool manager runs OnSpawn after writing the shooter, and
// OnRecycle sends the object back to its pool (recycling twice does nothing the second time).
class PooledObject : public engine::Component {
public:
    virtual void OnSpawn() {}
    virtual void OnRecycle();
};

class BaseBulletScript : public PooledObject, public engine::ITriggerListener {
public:
    float speed = 0;          // units per second
    float damage = 5;         // per hit; set by the weapon after the spawn, kept across reuse
    int parentViewID = 0;     // the shooter's view id (a character or a vehicle)
    BulletType type = BulletType::SmallBullet;  // chooses the hit effect
    bool isCollider = false;  // false: the hit test runs when spawned
    bool isOriginal = false;  // spawned by the member that owns the shooter
    float rayLength = 1.5f;
    float lifeTime = 2;       // life of a flight that hits nothing
    float bufLifeTime = 0;    // the life of the current flight
    float lifeCounter = 0;    // time flown so far
    engine::LayerMask targetLayers = engine::LayerMask::Everything();

    void OnSpawn() override;
    virtual void UpdatePosition();
    // Recycles the projectile (the plain kinds show nothing).
    virtual void ShowBulletBoom();
    // Nothing here: only the gun bullet tests its line.
    virtual void RaycastForTarget() {}
    virtual void SetDamage(int val);

    void OnTriggerEnter(engine::Collider& other) override;

protected:
    void Update() override;
    // Adds the frame time and recycles once the flight's life is used up. False once recycled:
    // a projectile that went back must not be sent back again within the same frame.
    bool LifeCheck(float dt);
    bool flying() const;
};

class GunBullet : public BaseBulletScript {
public:
    engine::Ref<engine::ParticleSystem> _trailRenderer;  // the tracer's trail, may be absent

    // The receiver the last line test chose, or null.
    IDamageReciver* targetDamageReciver() const;

    void OnSpawn() override;
    void OnRecycle() override;
    void RaycastForTarget() override;
    void SetDamage(int val) override;

    using BaseBulletScript::ShowBulletBoom;
    void ShowBulletBoom(const engine::RaycastHit& hit);
    void DamageTargetAndBoom(float time, const engine::RaycastHit& hit);

    static constexpr float kRayDistance = 220;

protected:
    void Update() override;

private:
    void ClearTrail();
    engine::Ref<engine::Component> target_;
};

class Missile : public BaseBulletScript {
public:
    float damageRadius = 5;

    void OnTriggerEnter(engine::Collider& other) override;
    // Area damage, the explosion, then back to the pool.
    void ShowBulletBoom() override;
};

// Marks an object the spawner gun can launch.
class GravityBullet : public engine::Component {
public:
    std::shared_ptr<engine::Texture> icon;
};

// A pooled effect that sends itself back `time` seconds after it is spawned. Timed from every
// activation, not only the first start: a reused effect would otherwise stay out for good.
class RecycleAfteTime : public engine::Component {
public:
    float time = 2;

protected:
    void OnEnable() override;
};

}  // namespace game
