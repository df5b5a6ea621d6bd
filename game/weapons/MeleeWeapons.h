#pragma once
// Swung weapons. They push no projectile: the attack clip's melee event (on the character's owner
// only) makes the current weapon strike once, with a few short line tests straight ahead and a
// little to the sides; the first thing a test touches ends the blow, and only a damage receiver
// takes damagePerHit. So a swing hits at most one target, once.
#include <array>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Vector3.h"
#include "game/weapons/Weapons.h"

namespace engine { class GameObject; }

namespace game {

class BaseMeleeWeapon : public BaseWeaponScript {
public:
    static constexpr float kStartAhead = 0.25f;  // the tests start this far ahead of the weapon
    static constexpr float kReach = 2.5f;        // the straight test
    static constexpr float kSideReach = 2.51f;   // the three side tests
    static constexpr float kSideOffset = 0.3f;

    float damagePerHit = 12;

    // One blow. Returns the receiver's object that took the damage, if any (tests and effects).
    virtual engine::GameObject* ApplyDamege();

    // The segments of one blow, in the order they are tried, from the weapon's position and axes.
    struct Segment {
        engine::Vector3 from, to;
    };
    static std::array<Segment, 4> Segments(engine::Vector3 p, engine::Vector3 f, engine::Vector3 r, engine::Vector3 u,
                                           float reach, float sideReach, float side);

protected:
    // Shown without the ammunition display or the button changes: a swung weapon has neither.
    void OnEnable() override {}
};

class Chainsaw : public BaseMeleeWeapon {};

// The gloves are worn on both hands: when they start they move to the appearance's glove points.
class BoxingGloves : public BaseMeleeWeapon {
public:
    engine::Ref<engine::GameObject> leftGlove, rightGlove;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ShowGloves(bool show);
};

// Marks a bladed weapon's template; it has no behaviour.
class MeleeSword : public engine::Component {};

// The first line test of the segments that hits something; its receiver (on the hit collider's
// own object) takes `damage` from `fromWhom`. `self` (the wielder's object, may be null) is never
// hit: a blow that starts inside or beside the wielder passes through it.
engine::GameObject* StrikeAlong(engine::Context& ctx, const std::array<BaseMeleeWeapon::Segment, 4>& segments,
                                float damage, int fromWhom, const engine::GameObject* self);

}  // namespace game
