/*
 * Turns one swing into a few line tests and hurts the first damage receiver they meet. ApplyDamege
 * plays the sound, reports the shot, builds the segments from the weapon's axes and hands them to
 * StrikeAlong, which skips the wielder and stops at the first other thing touched. StrikeAlong
 * takes plain segments and a damage value, so other weapons can use it too. The gloves add only
 * their placing on the hands and their showing.
 */
#include "game/weapons/MeleeWeapons.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/character/Health.h"
#include "game/character/PlayerClothingManager.h"

namespace game {

namespace {

// Looks at this object's own components, not at its parents, and returns the first receiver that
// is not about to be destroyed, or null.
IDamageReciver* ReceiverOf(const engine::GameObject& go) {
    for (const auto& c : go.components())
        if (!c->destroyPending())
            if (auto* r = dynamic_cast<IDamageReciver*>(c.get())) return r;
    return nullptr;
}

// Climbs from the object to the root, so a collider on a hand or on the weapon itself still counts
// as the wielder. With no `self` nothing is left out.
bool PartOf(const engine::GameObject& go, const engine::GameObject* self) {
    if (!self) return false;
    for (const engine::Transform* t = &go.transform(); t; t = t->parent())
        if (&t->gameObject() == self) return true;
    return false;
}

}  // namespace

std::array<BaseMeleeWeapon::Segment, 4> BaseMeleeWeapon::Segments(engine::Vector3 p, engine::Vector3 f,
                                                                   engine::Vector3 r, engine::Vector3 u, float reach,
                                                                   float sideReach, float side) {
    // From the origin looking along z with the default values, the tests start at 0.25. The first
    // ends at 2.5 straight ahead; the others end at 2.51 ahead and 0.3 to the right, to the left
    // and up.
    const engine::Vector3 from = p + f * kStartAhead;
    return {{{from, p + f * reach},
             {from, p + f * sideReach + r * side},
             {from, p + f * sideReach - r * side},
             {from, p + f * sideReach + u * side}}};
}

engine::GameObject* StrikeAlong(engine::Context& ctx, const std::array<BaseMeleeWeapon::Segment, 4>& segments,
                                float damage, int fromWhom, const engine::GameObject* self) {
    engine::PhysicsWorld& physics = engine::GetPhysics(ctx);
    for (const BaseMeleeWeapon::Segment& s : segments) {
        const engine::Vector3 d = s.to - s.from;
        const float length = d.magnitude();
        // Written as a negated test so that a NaN length is skipped too; it also keeps the
        // division below away from zero.
        if (!(length > 1e-5f)) continue;
        // Triggers (pickups, zones) neither stop nor take a blow.
        for (const engine::RaycastHit& hit :
             physics.RaycastAll(s.from, d / length, length, engine::LayerMask::Everything(), engine::QueryTriggerInteraction::Ignore)) {
            if (!hit.collider) continue;
            engine::GameObject& go = hit.collider->gameObject();
            if (PartOf(go, self)) continue;
            IDamageReciver* r = ReceiverOf(go);
            if (r && std::isfinite(damage) && damage > 0) r->Damage(damage, fromWhom);
            // A wall ends the blow as surely as a victim does, and the remaining segments are not
            // tried. The receiver's object is returned even when the damage was zero, so a caller
            // can learn what was touched without hurting it.
            return r ? &go : nullptr;  // the first thing touched ends the blow
        }
    }
    return nullptr;
}

engine::GameObject* BaseMeleeWeapon::ApplyDamege() {
    // A looping sound is not played from here, since a one-shot per blow would pile up on it.
    if (engine::AudioSource* s = shootSound.get(); s && !data.isLoopSound && !data.shootSound.empty()) s->PlayOneShot(data.shootSound);
    CharacterMotor* m = player.get();
    if (m) {
        // Counted and announced before the strike, so a swing that hits nothing still counts as a
        // shot.
        ++m->shotsFired;
        GetCharacterEvents(context()).WeaponFired.Raise(m, ID());
    }
    const engine::Transform& t = transform();
    const auto segments = Segments(t.position(), t.forward(), t.right(), t.up(), kReach, kSideReach, kSideOffset);
    // The wielder: the character holding it, else whatever carries it.
    engine::GameObject& self = m ? m->gameObject() : transform().root().gameObject();
    return StrikeAlong(context(), segments, damagePerHit, parentViewID(), &self);
}

// ---------------------------------------------------------------- the gloves

void BoxingGloves::Start() {
    // The appearance carries the glove points; a weapon outside a character (a shop preview) has none.
    PlayerClothingManager* look = GetComponentInParent<PlayerClothingManager>(true);
    // Climbs to the third ancestor, for the log line alone; a shorter chain ends in null and logs
    // nothing.
    const engine::Transform* up3 = transform().parent();
    for (int i = 0; i < 2 && up3; ++i) up3 = up3->parent();
    if (up3) context().log().Info("boxing gloves on {}", up3->gameObject().name());
    // Without an appearance the gloves stay where the template put them, under the weapon.
    if (!look) return;
    auto attach = [](engine::GameObject* glove, engine::Transform* point) {
        if (!glove || !point) return;
        glove->transform().SetParent(point, false);
        glove->transform().SetLocalPosition({});
        glove->transform().SetLocalRotation(engine::Quaternion::identity());
    };
    attach(leftGlove.get(), look->leftGlovePivot.get());
    attach(rightGlove.get(), look->rightGlovePivot.get());
    // OnEnable can run before the gloves are moved, so their showing is matched to the weapon once
    // more at the end.
    ShowGloves(gameObject().activeInHierarchy());
}

void BoxingGloves::OnEnable() { ShowGloves(true); }
void BoxingGloves::OnDisable() { ShowGloves(false); }

// Once moved to the hands they are no longer under the weapon: they follow its showing by hand.
void BoxingGloves::ShowGloves(bool show) {
    for (engine::GameObject* g : {leftGlove.get(), rightGlove.get()})
        if (g && g->activeSelf() != show) g->SetActive(show);
}

}  // namespace game
