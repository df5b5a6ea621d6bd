#pragma once
// Weapons that act differently from a plain gun: the flamethrower burns with short line tests on
// every shoot event; three launchers let the owner alone decide each shot and replay it on every
// member (the missile launcher through "PushBulletRPC", the grenade launchers through
// "ThrowBulletRPC"); the spawner gun throws local physics objects; a few names only mark
// templates. AddWeaponScript builds the right one for a weapon's data.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Vector3.h"
#include "engine/physics/PhysicsTypes.h"
#include "game/weapons/Weapons.h"

namespace engine { class GameObject; class ParticleSystem; }

namespace game {

class FlameThrowerGun : public BaseWeaponScript {
public:
    static constexpr float kSideOffset = 0.4f;

    engine::Ref<engine::ParticleSystem> fireFlameAttack, fireFlameIdle;
    float attackDist = 5;

    void StopShooting() override;
    // Every copy burns and shows its flame; only the owner's copy hurts, so a target takes one
    // burn per shoot event however many members watch.
    void PushBullet() override;
    // What the last burn of this copy touched with a receiver, or null.
    engine::GameObject* lastBurnt() const { return lastBurnt_.get(); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<engine::GameObject> lastBurnt_;
};

// Shared by the launchers: who relays the owner's shot to every member.
class LauncherGun : public SyncShootGun {
public:
    // The holder: the character holding the weapon, else the vehicle's relay; null: no shot.
    IShootable* Holder() const;

protected:
    // Empty magazine: the click, and nothing is sent.
    bool DryFire();
    void Fired();
};

class MiniRPG : public LauncherGun {
public:
    engine::Ref<engine::GameObject> missileInBarrel;

    void PushBullet() override;
    void ShootFromRPC(engine::Vector3 pos, engine::Vector3 rot) override;
};

class GrenadeGun : public LauncherGun {
public:
    static constexpr float kStrength = 40;
    float holdStrength = 0;

    void StartShooting(float holdStrength) override;
    void PushBullet() override;
    void ThrowFromRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) override;
};

class ArmGrenadeLauncher : public LauncherGun {
public:
    engine::Ref<engine::GameObject> grenadeBulletPlaceholder;
    float holdStrength = 0;

    void StartShooting(float holdStrength) override;
    // One throw per press: the holder stops shooting after each.
    void PushBullet() override;
    void ThrowFromRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) override;
    bool OnFindAmmo() override;
};

// Template markers: they shoot as their bases do.
class MLRSGun : public BaseWeaponScript {};
class MissileTurretGun : public SyncShootGun {};
class TankGun : public SyncShootGun {};

// Throws a new local object (not networked, not pooled) on every shoot event of every copy.
class SpawnerGun : public BaseWeaponScript {
public:
    std::string currentSpawnBullet;          // a template with a rigid body
    std::vector<std::string> bullets;        // what the playground's picker offers
    float accel = 20;                        // launch speed, units per second

    void SetBullet(const std::string& templateName) { currentSpawnBullet = templateName; }
    void PushBullet() override;
    engine::GameObject* lastSpawned() const { return lastSpawned_.get(); }

private:
    engine::Ref<engine::GameObject> lastSpawned_;
};

// Makes a grenade go off at its first solid contact. Disarmed whenever the grenade goes back to
// its pool, so a hand grenade from the same pool keeps its plain fuse.
class ContactFuse : public engine::Component, public engine::ICollisionListener {
public:
    bool armed = false;
    void OnCollisionEnter(const engine::Collision& c) override;

protected:
    void OnDisable() override { armed = false; }
};

// The weapon component its data names ("script"; a plain gun, or a melee weapon when the data
// says "melee", without one), with its effects and decorations.
BaseWeaponScript* AddWeaponScript(engine::GameObject& go, const WeaponData& data);
// Whether AddWeaponScript knows the name.
bool IsWeaponScript(const std::string& name);

// The spawner gun's objects.
inline constexpr const char* kSpawnBallTemplate = "SpawnBullet_Ball";
inline constexpr const char* kSpawnCrateTemplate = "SpawnBullet_Crate";
inline constexpr const char* kSpawnHotDogTemplate = "SpawnBullet_HotDog";
void RegisterSpecialWeaponTemplates(engine::Context& ctx);

}  // namespace game
