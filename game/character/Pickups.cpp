/*
 * Handles a character touching a pickup: the tag selects the handler, and other tags are ignored.
 * Each handler separates what only the owning copy does, such as healing or gaining a gun, from
 * the removal that other copies perform too.
 */
#include "game/character/Pickups.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterSounds.h"
#include "game/character/CharacterWeapons.h"
#include "game/character/Health.h"

namespace game {

void LifeHeart::Start() { StartSequence(Grow()); }

engine::Sequence LifeHeart::Grow() {
    engine::Transform& t = transform();
    // Read before the scale is zeroed, since it is the size to grow to. Only x is used, so growth
    // is uniform: with size 0.5, one second into the two gives 0.25.
    const float size = t.localScale().x;
    t.SetLocalScale(engine::Vector3::zero());
    const double start = context().time().time;
    for (double elapsed = 0; elapsed < kGrowTime; elapsed = context().time().time - start) {
        const float s = static_cast<float>(elapsed / kGrowTime) * size;
        t.SetLocalScale({s, s, s});
        co_await engine::NextFrame{};
    }
}

void AmmoGenerator::Awake() { gameObject().SetActive(false); }

void PickupCollector::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& pickup = other.gameObject();
    if (pickup.destroyPending()) return;  // already taken this frame
    CharacterMotor* motor = GetComponent<CharacterMotor>();
    if (!motor) return;
    if (pickup.tag() == kLifeTag) TakeLife(*motor, pickup);
    else if (pickup.tag() == kAmmoTag) TakeAmmo(*motor, pickup);
    else if (pickup.tag() == kPickupGunTag) TakeGun(*motor, pickup);
}

void PickupCollector::TakeAmmo(CharacterMotor& motor, engine::GameObject& pickup) {
    // Every copy's weapon takes the rounds, so each member counts the same magazine.
    CharacterWeapons* weapons = motor.Weapons();
    const bool taken = weapons && weapons->OnFindAmmo();
    // Only the owner's refusal keeps the pickup; another copy removes its own even when its weapon
    // took nothing.
    if (motor.isMine() && !taken) return;  // refused: it stays for someone else
    if (auto* sounds = GetComponent<CharacterSounds>()) sounds->PlayAmmo();
    context().Destroy(&pickup);
}

void PickupCollector::TakeGun(CharacterMotor& motor, engine::GameObject& pickup) {
    if (motor.isMine()) {
        const WeaponPickup* gun = pickup.GetComponent<WeaponPickup>();
        CharacterWeapons* weapons = motor.Weapons();
        // A missing id or weapon set gives no gun, yet the pickup is still removed.
        if (gun && weapons && !gun->gunId.empty()) weapons->PickupThisGun(gun->gunId);
    }
    context().Destroy(&pickup);
}

void PickupCollector::TakeLife(CharacterMotor& motor, engine::GameObject& pickup) {
    if (motor.isMine()) {
        const float missing = static_cast<float>(motor.playerInfo.max_hp) - motor.playerInfo.hitPoints;
        // The test is strict: with a maximum of 100, 95 hit points leave 5 missing and do not
        // heal, while 94 do. The request is for the full 20, not just the missing amount.
        if (missing > kLifeMissingThreshold)
            if (DamageReciver2* receiver = GetComponent<DamageReciver2>()) receiver->Heal(kLifeHeal);
        // Plays for the owner even when no healing was needed.
        if (auto* sounds = GetComponent<CharacterSounds>()) sounds->PlayLifeHeart();
    }
    // Pickups are not networked: every member removes its own copy, taken or not.
    context().Destroy(&pickup);
}

}  // namespace game
