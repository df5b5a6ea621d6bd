#pragma once
// The scene's projectile and effect pools. Weapons (and the vehicles' guns) get every projectile
// here: CreateBullet places one, writes the shooter and the is-mine flag, runs its spawn step and
// hands it back; the weapon then applies its spread and sets the damage (which fires a gun
// bullet's line test). Hit sparks, explosions, holes and blood are placed here too and come back
// to their pools on a timer.
#include <array>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Sequence.h"
#include "engine/core/Vector3.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/pool/ObjectPool.h"
#include "game/weapons/Bullets.h"

namespace game {

class ArmGrenade;
class CharacterMotor;

// The template of each projectile kind, by BulletType value.
inline constexpr std::array<const char*, kBulletTypeCount> kBulletTemplateNames = {
    "SmallBulletTemplate",     "BigBulletTemplate",      "Missile1Template",      "BigBullet2Template",
    "grenadeTemplate",         "singleTankBulletTemplate", "doubleTankBulletTemplate", "fireBallTemplate",
    "bottleTemplate",          "molotovBottleTemplate",  "bigBarrelBombTemplate", "SciFi01Template",
    "SciFi02Template",         "HotDogTemplate",
};
inline constexpr const char* kBloodParticlesTemplate = "bloodParticlesTemplate";
inline constexpr const char* kBulletParticlesTemplate = "bulletParticlesTemplate";
inline constexpr const char* kMissile1ExplosionTemplate = "missile1ExplosionTemplate";
inline constexpr const char* kMolotovExplosionTemplate = "molotovExplosionTemplate";
inline constexpr const char* kBigBarrelBombExplosionTemplate = "bigBarrelBombExplosionTemplate";
inline constexpr const char* kBulletHoleTemplate = "bulletHoleTemplate";

// "" for a value outside the enumeration.
const char* BulletTemplateName(BulletType type);

class WeaponsPoolManager : public engine::Component {
public:
    // The one of the running scene, or null.
    static WeaponsPoolManager* instance();
    static WeaponsPoolManager* instance(engine::Context& ctx);

    // How many of a template are built when the manager starts; the rest grow on demand.
    struct Prepared {
        const char* templateName;
        int count;
    };
    static constexpr std::array<Prepared, 9> kPrepared = {{
        {"SmallBulletTemplate", 20},
        {"BigBulletTemplate", 5},
        {kBloodParticlesTemplate, 7},
        {kBulletParticlesTemplate, 8},
        {"grenadeTemplate", 3},
        {"bigBarrelBombTemplate", 1},
        {kMissile1ExplosionTemplate, 2},
        {kBulletHoleTemplate, 5},
        {"Missile1Template", 2},
    }};

    static constexpr float kSparksTime = 1;
    static constexpr float kExplosionTime = 2.7f;
    static constexpr float kHoleTime = 2;
    static constexpr float kBloodTime = 1;

    // The last object CreateBullet spawned.
    engine::Ref<engine::GameObject> bullet;

    // One projectile of `bulletType` at the pose, with its component T; null (logged) when the
    // kind has no template or its template has no T. Thrown bodies get no shooter and no flag:
    // their thrower sets its holder itself.
    template <class T>
    T* CreateBullet(BulletType bulletType, engine::Vector3 position, engine::Quaternion rotation, int parentID,
                    bool isOriginal) {
        engine::GameObject* go = SpawnBullet(bulletType, position, rotation, parentID, isOriginal);
        if (!go) return nullptr;
        T* found = go->GetComponent<T>();
        if (!found) found = go->GetComponentInChildren<T>(true);
        if (!found) MissingComponent(bulletType, *go);
        return found;
    }
    BaseBulletScript* Shoot(BulletType bulletType, engine::Vector3 position, engine::Quaternion rotation, int parentID,
                            bool isOriginal) {
        return CreateBullet<BaseBulletScript>(bulletType, position, rotation, parentID, isOriginal);
    }

    // A character's grenade leaves its hand here (on every member, at the throw's release).
    ArmGrenade* ThrowGrenade(CharacterMotor* thrower, engine::Vector3 pos, engine::Vector3 dir);

    void ShowBulletHitFX(engine::Vector3 position, engine::Vector3 flowDir, BulletType type);
    void ShowBulletHole(const engine::RaycastHit& hit);
    void ShowBloodParticles(engine::Vector3 position, engine::Vector3 flowDir);
    // Back to the pool after `time` seconds, unless `object` is gone by then.
    void RecycleAfter(float time, engine::GameObject* object);

    engine::ObjectPools& pools();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::GameObject* SpawnBullet(BulletType bulletType, engine::Vector3 position, engine::Quaternion rotation,
                                    int parentID, bool isOriginal);
    void MissingComponent(BulletType bulletType, engine::GameObject& go);
    engine::GameObject* SpawnEffect(const char* templateName, engine::Vector3 position, engine::Quaternion rotation,
                                    engine::Transform* parent = nullptr);
    engine::Sequence RecycleLater(float time, engine::Ref<engine::GameObject> object);

    std::unique_ptr<engine::ObjectPools> pools_;
    engine::EventToken grenadeReleased_{};
};

// Placement of the hit sparks and blood: looking along `flowDir` with world up as the second
// axis, then turned the shortest way so that its up is `flowDir` (the cone of sparks opens
// around up).
engine::Quaternion FlowRotation(engine::Vector3 flowDir);

}  // namespace game
