#pragma once
// Thrown bodies: pooled physics bodies that every member throws on its own copy and that go off
// by a fuse or on contact. Each copy shows the explosion and plays its sound; only the thrower's
// own member deals the area damage, once per receiver, so a victim is hurt once however many
// members watch and however many colliders it has.
//
//   BaseGrenade     goes back to the pool when it goes off; contact fuse when `explodeOnContact`
//   ArmGrenade      the hand grenade: 3 s fuse from each spawn, blast, area damage
//   BigBarrelBomb   thrown barrel bomb: a second fuse of `lifeTime` from its first start
//   MegaBombItem    placed time bomb (networked): the owner deals the damage and removes it
//   GroundMine      placed mine (networked): goes off when something that can be hurt steps in
//   MolotovBullet   fire bottle: breaks on any contact and leaves a fire that burns a while
//   BotteBullet     bottle: hurts what it hits and flies on
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "engine/core/Vector3.h"
#include "engine/physics/PhysicsTypes.h"
#include "game/weapons/Bullets.h"

namespace engine { class NetworkView; }

namespace game {

class BaseGrenade : public PooledObject, public engine::ICollisionListener {
public:
    static constexpr const char* kExplosionClip = "explosion";
    static constexpr const char* kExplodeCall = "Explode";  // the timed calls' name

    bool explodeOnContact = false;  // kept across reuse: the launcher that set it leaves it set
    float damageRadius = 5;
    float damage = 40;  // to everything within the radius
    engine::Ref<engine::NetworkView> parentNetworkView;  // the thrower; none (or gone): no damage

    // Launch along the body's forward at `strength` units per second (some kinds fix their own).
    virtual void Throw(float strength);
    // Goes off now. A body that already went off (or a stale timed call) does nothing.
    virtual void Explode();
    // The damage a receiver `distance` away takes.
    float DamageAt(float distance) const;
    bool exploded() const { return exploded_; }
    // True on the one member that speaks for this body's damage: the thrower's own.
    bool DealsDamage() const;

    void OnSpawn() override;
    void OnCollisionEnter(const engine::Collision& c) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    // Marks the body as gone off and cancels its other fuses; false when it already was.
    bool GoOff();
    virtual void DamageInRadius();
    void DamageInRadiusFrom(engine::Vector3 at);
    // The explosion effect of `kind` and its sound, at the body.
    void ShowBoom(BulletType kind, engine::Vector3 at);
    void ArmFuse(float seconds);

private:
    bool exploded_ = false;
};

class ArmGrenade : public BaseGrenade {
public:
    static constexpr float kFuse = 3;  // seconds from each spawn
    void Explode() override;

protected:
    void OnEnable() override;
};

class BigBarrelBomb : public ArmGrenade {
public:
    float lifeTime = 3;
    void Throw(float strength) override;
    void Explode() override;

protected:
    void Start() override;
    // Sandbox objects in the radius are removed here once the sandbox has them.
    void DestroyInRadius() {}
};

class MegaBombItem : public BigBarrelBomb {
public:
    void Explode() override;

protected:
    void Start() override;
};

class GroundMine : public ArmGrenade, public engine::ITriggerListener {
public:
    void OnTriggerEnter(engine::Collider& other) override;
    void Explode() override;

protected:
    void Start() override;
};

class MolotovBullet : public BaseGrenade {
public:
    static constexpr engine::Vector3 kSpin{199, 114, 298};
    static constexpr float kSpeed = 25;
    void Throw(float strength) override;
    void OnCollisionEnter(const engine::Collision& c) override;
};

class BotteBullet : public BaseGrenade {
public:
    static constexpr engine::Vector3 kSpin{189, 43, 218};
    static constexpr float kSpeed = 10;
    static constexpr float kFuse = 4.15f;
    void Throw(float strength) override;
    void OnCollisionEnter(const engine::Collision& c) override;

protected:
    void Start() override;
};

// The fire a broken fire bottle leaves on the ground: it burns everything that can be hurt in
// its radius every `tickInterval` for `duration`, from the thrower's member only.
class GroundFire : public PooledObject {
public:
    float radius = 2.5f;
    float damagePerTick = 4;
    float tickInterval = 0.5f;
    float duration = 5;
    int fromWhom = 0;           // the thrower's view id
    bool dealsDamage = false;   // the thrower's member: the others only show it
    int ticks() const { return ticks_; }

    // Lights it where it stands.
    void Light(int thrower, bool mine);

protected:
    void OnDisable() override;

private:
    engine::Sequence Burn();
    int ticks_ = 0;
};

// Who the placed items' damage comes from on their owner: the local player's character.
engine::NetworkView* LocalPlayerView(engine::Context& ctx);

// The thrown bodies' templates (grenade, bottle, fire bottle, barrel bomb) and the ground fire.
void RegisterGrenadeTemplate(engine::Context& ctx);
inline constexpr const char* kGroundFireTemplate = "molotovGroundFireTemplate";

}  // namespace game
