#pragma once
// The kill floor: a wide trigger far below the map. Whatever enters it is handed to the
// IKillFloorReceiver on its object or its body's object: characters die by falling, vehicles
// and spawned objects go.
#include "engine/core/Component.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine { class Collider; }

namespace game {

// Implemented by what must go when it falls off the map: a character dies with no killer, a
// vehicle owned here takes 10,000 damage from attacker 0, a spawnable object owned here is
// destroyed as a networked object. Each implementer checks that this member owns it: every
// member's floor sees every copy.
class IKillFloorReceiver {
public:
    virtual ~IKillFloorReceiver() = default;
    virtual void OnFellOnKillFloor() = 0;
};

class FloorTrigger : public engine::Component, public engine::ITriggerListener {
public:
    static constexpr float kVehicleDamage = 10000;

    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
