/*
 * Turns character actions into animator states and parameters, and clip events back into game
 * actions. Jump and jetpack starts play on the owner's copy first and are then sent to the other
 * copies. Shooting is a loop: Shoot starts the attack state, its clip events reach the motor
 * through AnimationsEventsHandler, and ShootCycleEnded either replays the state or returns to
 * idle. IsAttack is the state shared by shooting, reloading, pausing and death.
 */
#include "game/character/CharacterAnimation.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/network/NetworkView.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterSounds.h"

namespace game {

CharacterAnimation::CharacterAnimation() {
    RegisterRpc(kJumpRPC, &CharacterAnimation::JumpFrom);
    RegisterRpc(kOnStartFlyingOnJetpackRPC, &CharacterAnimation::JetFrom);
    RegisterRpc(kOnGroundRPC, &CharacterAnimation::GroundFrom);
    RegisterRpc(kReloadR, &CharacterAnimation::ReloadFrom);
}

// Gives null both for a missing animator and for one without a controller, so every caller has to
// test the result.
engine::Animator* CharacterAnimation::Anim() const {
    engine::Animator* a = animator.get();
    return a && a->controller() ? a : nullptr;  // no controller loaded: nothing to drive
}

bool CharacterAnimation::OwnerCopy() const {
    const engine::NetworkView* v = GetComponent<engine::NetworkView>();
    // A character without a network view counts as the owner's, so its actions still play locally.
    return !v || v->isMine();
}

void CharacterAnimation::SendToOthers(engine::RpcName call) const {
    const engine::NetworkView* v = GetComponent<engine::NetworkView>();
    // A view id of 0 sends nothing. The target is Others because the caller has already played the
    // action on this copy.
    if (v && v->viewID() != 0) v->RPC(call, net::RpcTarget::Others);
}

bool CharacterAnimation::FromOwner(const engine::RpcInfo& info, engine::RpcName call) const {
    const engine::NetworkView* v = GetComponent<engine::NetworkView>();
    // Only the actor that owns the view may drive this character. Without a view no sender
    // qualifies, and the warning shows id 0.
    if (v && info.sender == v->ownerActorNr()) return true;
    const_cast<CharacterAnimation*>(this)->context().log().Warn("character {}: \"{}\" from actor {} who does not own it dropped",
                                                                v ? v->viewID() : 0, call.name(), info.sender);
    return false;
}

void CharacterAnimation::Update() { UpdateAtimatorParams(); }

void CharacterAnimation::UpdateAtimatorParams() {
    engine::Animator* a = Anim();
    const CharacterMotor* m = characterMotor.get();
    // The motor supplies both values, so without it the parameters keep what they last held.
    if (!a || !m) return;
    a->SetFloat("ActionID", m->GetActionID());
    // Other copies have no input of their own: they always run forwards.
    a->SetFloat("RunDir", m->isMine() ? m->GetRunDir() : 1.0f);
}

void CharacterAnimation::UpdateWeaponIndex(float weaponIndex) {
    if (engine::Animator* a = Anim()) a->SetFloat("WeaponIndex", weaponIndex);
}

// Fits one attack clip into the time between two shots. At 4 shots per second and a 0.5 s clip the
// value is 2, and a clip played at double speed lasts 0.25 s, which is 4 per second.
void CharacterAnimation::SetShotsPerSecond(float rate) {
    engine::Animator* a = Anim();
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!a || !(rate > 0)) return;
    const engine::AnimatorController* c = a->controller();
    const int layer = c->FindLayer("TopLayer");
    // The layer is tested before it is used as a subscript; a missing layer or state leaves
    // AttackSpeed unchanged.
    const int state = layer >= 0 ? c->layers[static_cast<size_t>(layer)].FindState("Attack") : -1;
    if (state < 0) return;
    const float cycle = c->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)].motion.length;
    if (cycle > 0) a->SetFloat("AttackSpeed", rate * cycle);
}

void CharacterAnimation::Shoot() {
    engine::Animator* a = Anim();
    if (!a) return;
    a->Play("TopLayer.Attack");
    a->SetBool("IsAttack", true);
}

void CharacterAnimation::UnShoot() {
    // Without a current weapon there is nothing to cut short; the weapon set brings the
    // reloading and looping cases.
}

// The trigger is looked at only when a cycle ends, so releasing it mid-cycle lets the running
// attack finish. While it is held, IsAttack stays true from one cycle to the next.
void CharacterAnimation::ShootCycleEnded() {
    engine::Animator* a = Anim();
    if (!a) return;
    // A held trigger: the next cycle (and its shoot event) follows at once.
    if (const CharacterMotor* m = characterMotor.get(); m && m->isNowShooting) {
        a->Play("TopLayer.Attack");
        return;
    }
    a->Play("TopLayer.Idle");
    a->SetBool("IsAttack", false);
}

void CharacterAnimation::Destruct() {
    engine::Animator* a = Anim();
    if (!a) return;
    a->SetBool("IsDestructed", true);
    // Cleared so that IsInAttackMode does not go on reporting an attack after death.
    a->SetBool("IsAttack", false);
    a->Play("Death.Death");
    a->SetBool("Death_b", true);
}

void CharacterAnimation::OnRespawn() {
    engine::Animator* a = Anim();
    if (!a) return;
    a->SetBool("IsDestructed", false);
    a->SetBool("IsAttack", false);
}

void CharacterAnimation::EnterPauseMode() {
    engine::Animator* a = Anim();
    if (!a) return;
    a->Play("TopLayer.Idle");
    a->SetBool("IsAttack", false);
}

void CharacterAnimation::SetIsAttackParam(bool param) {
    if (engine::Animator* a = Anim()) a->SetBool("IsAttack", param);
}

bool CharacterAnimation::IsInAttackMode() const {
    const engine::Animator* a = Anim();
    return a && a->GetBool("IsAttack");
}

void CharacterAnimation::Jump() {
    // Other copies ignore the local call; they play the jump when the owner's RPC arrives.
    if (!OwnerCopy()) return;
    JumpRPC();
    SendToOthers(kJumpRPC);
}

void CharacterAnimation::OnStartFlyingOnJetpack() {
    if (!OwnerCopy()) return;
    OnStartFlyingOnJetpackRPC();
    SendToOthers(kOnStartFlyingOnJetpackRPC);
}

void CharacterAnimation::OnGround() {
    if (engine::Animator* a = Anim()) a->SetBool("IsInAir", false);
    if (auto* sounds = GetComponent<CharacterSounds>()) sounds->PlayLanding();
    SendToOthers(kOnGroundRPC);
}

void CharacterAnimation::ThrowGrenade() {
    if (engine::Animator* a = Anim()) a->Play("GrenadeThrow");
    // The grenade object is visible only during the throw; the ThrowGrenadeFinished clip event
    // hides it again and raises WeaponHidden with false for this motor.
    if (engine::GameObject* g = grenade.get()) g->SetActive(true);
}

void CharacterAnimation::ThrowGrenadeFinished() {
    if (engine::GameObject* g = grenade.get()) g->SetActive(false);
    if (CharacterMotor* m = characterMotor.get()) GetCharacterEvents(context()).WeaponHidden.Raise(m, false);
}

void CharacterAnimation::JumpRPC() {
    if (engine::Animator* a = Anim()) a->Play("Jump", kAirLayer);
    // Separate from the animator test, so the jump is heard even when no controller is loaded.
    if (auto* sounds = GetComponent<CharacterSounds>()) sounds->PlayJump();
}

void CharacterAnimation::OnStartFlyingOnJetpackRPC() {
    engine::Animator* a = Anim();
    if (!a) return;
    a->SetBool("IsInAir", true);
    a->Play("FlyOnJetpack", kAirLayer);
}

void CharacterAnimation::OnGroundRPC() {
    if (engine::Animator* a = Anim()) a->SetBool("IsInAir", false);
    if (auto* sounds = GetComponent<CharacterSounds>()) sounds->PlayLanding();
}

void CharacterAnimation::ReloadR() {
    // The weapon decides whether the attack pose survives the reload.
    engine::Animator* a = Anim();
    CharacterMotor* m = characterMotor.get();
    CharacterWeapons* w = m ? m->Weapons() : nullptr;
    if (w) {
        // The weapon is asked before OnReload runs, so its answer reflects the state before the
        // reload. The flag can only be kept or cleared here: a reload outside an attack never sets
        // it.
        if (a && a->GetBool("IsAttack")) a->SetBool("IsAttack", w->ContinueAfterReload());
        w->OnReload();
    }
    // Played whether or not there is a weapon, and after the weapon has handled OnReload.
    if (a) a->Play("TopLayer.Reload");
}

void CharacterAnimation::OnAnimationEvent(const std::string& name) {
    if (name == "ThrowGrenadeFinished") ThrowGrenadeFinished();
}

// ---------------------------------------------------------------- clip events

void AnimationsEventsHandler::ShootEvent() {
    if (CharacterMotor* m = characterMotor.get()) m->PushBullet();
}

void AnimationsEventsHandler::MeleeAttackEvent() {
    if (CharacterMotor* m = characterMotor.get()) m->ApplyMeleeAttack();
}

void AnimationsEventsHandler::ShootCycleEnded() {
    CharacterMotor* m = characterMotor.get();
    // Reaches the animation through the motor, so a missing motor or animation simply ends the
    // event.
    if (CharacterAnimation* a = m ? m->characterAnimation.get() : nullptr) a->ShootCycleEnded();
}

void AnimationsEventsHandler::OnReloadFinished() {
    CharacterMotor* m = characterMotor.get();
    if (CharacterWeapons* w = m ? m->Weapons() : nullptr) w->OnReloadFinished();
}

// Clip events arrive by name, so these strings must match the names in the clips exactly; an
// unknown name is ignored without a message.
void AnimationsEventsHandler::OnAnimationEvent(const std::string& name) {
    if (name == "ShootEvent") ShootEvent();
    else if (name == "MeleeAttackEvent") MeleeAttackEvent();
    else if (name == "ShootCycleEnded") ShootCycleEnded();
    else if (name == "OnReloadFinished") OnReloadFinished();
}

}  // namespace game
