/*
 * Forwards damage and healing to the first other component on the same object that implements
 * IDestroyable.
 */
#include "game/character/Health.h"
#include "game/character/CharacterSeat.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "game/character/Pickups.h"

namespace game {

// The reference is kept to the component and cast on each call, so a null reference simply yields
// a null target.
IDestroyable* DamageReciver2::myTarget() const { return dynamic_cast<IDestroyable*>(myTarget_.get()); }

void DamageReciver2::Start() {
    for (const auto& c : gameObject().components()) {
        // Skips components already being destroyed; with several candidates, the first in
        // component order wins.
        if (c.get() != this && !c->destroyPending() && dynamic_cast<IDestroyable*>(c.get())) {
            myTarget_ = c.get();
            return;
        }
    }
}

void DamageReciver2::Damage(float dmg, int fromWhom) {
    if (IDestroyable* t = myTarget()) t->ApplyDamage(dmg, fromWhom);
}

void DamageReciver2::Heal(float val) {
    if (IDestroyable* t = myTarget()) t->ApplyHeal(val);
}

void AddHealthParts(engine::Context& /*ctx*/, engine::GameObject& root) {
    root.AddComponent<DamageReciver2>();
    root.AddComponent<PickupCollector>();
    root.AddComponent<CharacterSeat>();
}

}  // namespace game
