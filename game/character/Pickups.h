#pragma once
// Map pickups. A pickup is a scene object with a trigger zone, recognised by its tag; pickups are
// not networked: each member removes its own copy when a character touches it.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Sequence.h"
#include "engine/network/Rpc.h"
#include "engine/physics/PhysicsTypes.h"

namespace game {

class CharacterMotor;

// Kept for the scene data that names it; pickups are told apart by their tags.
enum class BonusType : int { Ammo = 0, LifeHeart = 1 };

inline constexpr const char* kLifeTag = "Life";
inline constexpr const char* kAmmoTag = "Ammo";
inline constexpr const char* kPickupGunTag = "PickupGun";

// On a weapon pickup's object (tagged "PickupGun"): the shop id of the weapon it gives.
class WeaponPickup : public engine::Component {
public:
    std::string gunId;
};

// The health pickup's look: it grows from nothing to its own size over its first 2 s.
class LifeHeart : public engine::Component {
public:
    static constexpr float kGrowTime = 2;

protected:
    void Start() override;

private:
    engine::Sequence Grow();
};

// A networked placeholder some scenes still carry: it switches itself off at once.
class AmmoGenerator : public engine::Component, public engine::RpcReceiver {
public:
    void CreateBonusFromDelegate(int /*i*/) {}

protected:
    void Awake() override;
};

// On the character's root: the touches of pickup zones, on every copy. A health pickup heals
// the owner by kLifeHeal when more than kLifeMissingThreshold hit points are missing and is
// removed in every case. Ammunition goes to the current weapon of every copy; on the owner the
// pickup stays when the weapon refuses it (no weapon shown). A weapon pickup hands its id to the
// owner's weapon set and is removed on every copy.
class PickupCollector : public engine::Component, public engine::ITriggerListener {
public:
    static constexpr float kLifeHeal = 20;
    static constexpr float kLifeMissingThreshold = 5;

    void OnTriggerEnter(engine::Collider& other) override;

private:
    void TakeLife(CharacterMotor& motor, engine::GameObject& pickup);
    void TakeAmmo(CharacterMotor& motor, engine::GameObject& pickup);
    void TakeGun(CharacterMotor& motor, engine::GameObject& pickup);
};

}  // namespace game
