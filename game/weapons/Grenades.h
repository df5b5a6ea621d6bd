#pragma once
// The hand grenade: a pooled physics body that every member throws on its own copy when a
// character's throw releases it. It goes off after its fuse, shows the explosion and plays its
// sound on every member; only the thrower's own member deals the area damage, so a victim is
// hurt once however many members watch.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Sequence.h"
#include "engine/core/Vector3.h"
#include "game/weapons/Bullets.h"

namespace engine { class NetworkView; }

namespace game {

class ArmGrenade : public PooledObject {
public:
    static constexpr float kFuse = 3;  // seconds from the throw
    static constexpr const char* kExplosionClip = "explosion";

    float damageRadius = 5;
    float damage = 40;  // at the centre; half of it at the edge of the radius
    engine::Ref<engine::NetworkView> parentNetworkView;  // the thrower; none: no damage

    // Launch along the body's forward at `strength` units per second.
    void Throw(float strength);
    void Explode();
    // The damage a receiver `distance` away takes.
    float DamageAt(float distance) const;
    bool exploded() const { return exploded_; }

    void OnSpawn() override;

protected:
    void OnEnable() override;

private:
    void DamageInRadius();
    engine::Sequence Fuse();
    bool exploded_ = false;
};

// The grenade template ("grenadeTemplate"), registered with the other projectiles.
void RegisterGrenadeTemplate(engine::Context& ctx);

}  // namespace game
