#pragma once
// The kill floor: a wide trigger far below the map. Characters falling into it are left to
// their own respawn (their colliders are tagged "Player" and ignored); anything else that
// enters it is handed to the IKillFloorReceiver on its object or its body's object.
#include "engine/core/Component.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine { class Collider; }

namespace game {

// Implemented by what must go when it falls off the map: a vehicle owned here takes 10,000
// damage from attacker 0, a spawnable object owned here is destroyed as a networked object.
// Each implementer checks that this member owns it.
class IKillFloorReceiver {
public:
    virtual ~IKillFloorReceiver() = default;
    virtual void OnFellOnKillFloor() = 0;
};

class FloorTrigger : public engine::Component, public engine::ITriggerListener {
public:
    static constexpr float kVehicleDamage = 10000;

    void OnTriggerEnter(engine::Collider& other) override;
    int ignoredPlayers = 0;  // characters that went through (they respawn on their own)
};

}  // namespace game
