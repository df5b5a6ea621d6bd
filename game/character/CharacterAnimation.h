#pragma once
// The character's animation driver and its clip-event handler. Every copy drives its own state
// machine from what it knows locally (the owner from its input, the others from the streamed
// states); the one-off actions (jump, jetpack take-off, landing, reload) travel as calls so that
// every copy plays them.
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/network/Rpc.h"
#include "game/character/CharacterCalls.h"

namespace engine { class GameObject; }

namespace game {

class CharacterMotor;

class CharacterAnimation : public engine::Component,
                           public engine::RpcReceiver,
                           public engine::IAnimationEventReceiver {
public:
    // Layer 1 holds the jump and the jetpack flight.
    static constexpr int kAirLayer = 1;

    CharacterAnimation();

    engine::Ref<CharacterMotor> characterMotor;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::GameObject> grenade;  // may be absent

    void UpdateAtimatorParams();
    void UpdateWeaponIndex(float weaponIndex);
    // The held trigger's pace: the attack clip (one shoot event a cycle) runs at this many cycles a
    // second, on every copy alike, so every member pushes the same shots.
    void SetShotsPerSecond(float rate);
    void Shoot();
    void UnShoot();
    void ShootCycleEnded();
    void Destruct();
    void OnRespawn();
    void EnterPauseMode();
    void SetIsAttackParam(bool param);
    bool IsInAttackMode() const;
    void Jump();
    void OnStartFlyingOnJetpack();
    void OnGround();
    void ThrowGrenade();
    void ThrowGrenadeFinished();

    // Calls
    void JumpRPC();
    void OnStartFlyingOnJetpackRPC();
    void OnGroundRPC();
    void ReloadR();

    // engine::IAnimationEventReceiver
    void OnAnimationEvent(const std::string& name) override;

protected:
    void Update() override;

private:
    engine::Animator* Anim() const;
    bool OwnerCopy() const;
    // Runs on the others only: the caller already ran the effect here.
    void SendToOthers(engine::RpcName call) const;
    // Calls documented as the owner's are accepted only from the view's owner.
    bool FromOwner(const engine::RpcInfo& info, engine::RpcName call) const;
    void JumpFrom(const engine::RpcInfo& info) { if (FromOwner(info, kJumpRPC)) JumpRPC(); }
    void JetFrom(const engine::RpcInfo& info) { if (FromOwner(info, kOnStartFlyingOnJetpackRPC)) OnStartFlyingOnJetpackRPC(); }
    void GroundFrom(const engine::RpcInfo& info) { if (FromOwner(info, kOnGroundRPC)) OnGroundRPC(); }
    void ReloadFrom(const engine::RpcInfo& info) { if (FromOwner(info, kReloadR)) ReloadR(); }
};

// Receives the clips' events on the animator's object and hands them to the character.
class AnimationsEventsHandler : public engine::Component, public engine::IAnimationEventReceiver {
public:
    engine::Ref<CharacterMotor> characterMotor;

    void ShootEvent();
    void MeleeAttackEvent();
    void ShootCycleEnded();
    void OnReloadFinished();

    void OnAnimationEvent(const std::string& name) override;
};

}  // namespace game
