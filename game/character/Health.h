#pragma once
// The damage path every damageable object shares: weapons, explosions, colliding cars, the kill
// floor and enemies call a DamageReciver2, which hands the damage to the IDestroyable beside it
// (the character, a vehicle, a bodyguard, a zombie, an explosive). The character's own half
// (hit points, death, respawn, frags, pause) is its CharacterHealth (CharacterHealth.h).
#include "engine/core/Component.h"

namespace engine { class Context; class GameObject; }

namespace game {

class IDestroyable {
public:
    virtual ~IDestroyable() = default;
    // `fromWhom`: the view id of the networked object that did the damage, 0 when none did.
    virtual void ApplyDamage(float val, int fromWhom) = 0;
    virtual void ApplyHeal(float val) = 0;
};

class IDamageReciver {
public:
    virtual ~IDamageReciver() = default;
    virtual void Damage(float val, int fromWhom) = 0;
    virtual void Heal(float val) = 0;
};

class DamageReciver2 : public engine::Component, public IDamageReciver {
public:
    // The IDestroyable of the same object, found when the receiver starts; until then, or when
    // the object has none, every call is ignored.
    IDestroyable* myTarget() const;

    void Damage(float dmg, int fromWhom) override;
    void Heal(float val) override;

protected:
    void Start() override;

private:
    engine::Ref<engine::Component> myTarget_;
};

// The damage receiver and the pickup collector on a freshly built character root.
void AddHealthParts(engine::Context& ctx, engine::GameObject& root);

}  // namespace game
