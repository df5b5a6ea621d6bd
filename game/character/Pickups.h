#pragma once
// Map pickups. A pickup is a scene object with a trigger zone, recognised by its tag; pickups are
// not networked: each member removes its own copy when a character touches it.
#include "engine/core/Component.h"
#include "engine/core/Sequence.h"
#include "engine/network/Rpc.h"
#include "engine/physics/PhysicsTypes.h"

namespace game {

class CharacterMotor;

// Kept for the scene data that names it; pickups are told apart by their tags.
enum class BonusType : int { Ammo = 0, LifeHeart = 1 };

inline constexpr const char* kLifeTag = "Life";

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
// removed in every case; the ammunition and weapon pickups join with the weapon set.
class PickupCollector : public engine::Component, public engine::ITriggerListener {
public:
    static constexpr float kLifeHeal = 20;
    static constexpr float kLifeMissingThreshold = 5;

    void OnTriggerEnter(engine::Collider& other) override;

private:
    void TakeLife(CharacterMotor& motor, engine::GameObject& pickup);
};

}  // namespace game
