#pragma once
// A bought companion a player calls into the match: a networked object owned by the caller's
// member. The owner's copy follows its player, takes whoever damages the player from close by as
// its enemy and strikes that enemy when it comes within reach; hit points are the owner's alone.
// It goes when it dies (3 s later), when its player's character is gone, or when its view loses
// its owner.
#include <string>
#include <string_view>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/network/Rpc.h"
#include "game/character/Health.h"

namespace engine {
class AudioSource;
class CharacterController;
class NetworkView;
}  // namespace engine

namespace game {

class CharacterMotor;

inline constexpr engine::RpcName kSyncAnimRun{"SyncAnimRun"};
inline constexpr engine::RpcName kSyncAnimIdle{"SyncAnimIdle"};
inline constexpr engine::RpcName kGuardStartAttackR{"StartAttackR"};  // int, always 0
inline constexpr engine::RpcName kGuardStopAttackR{"StopAttackR"};
inline constexpr engine::RpcName kGuardDamageRPC{"DamageRPC"};        // float damage, int attacker view
inline constexpr engine::RpcName kGuardUpdateHP{"UpdateHP"};          // float hp

class Bodyguard : public engine::Component,
                  public engine::RpcReceiver,
                  public IDestroyable,
                  public engine::IAnimationEventReceiver {
public:
    static constexpr float kEnemyRadius = 15;   // from the owner to the attacker
    static constexpr float kIdleAfter = 1;      // seconds without a step
    static constexpr float kRemoveAfterDeath = 3;

    Bodyguard();
    ~Bodyguard() override;

    engine::Ref<engine::NetworkView> myEnemy;
    engine::Ref<CharacterMotor> myOwner;
    float hp = 150;
    engine::Ref<engine::Animator> animator;
    float damagePerAttack = 15;
    float attackDist = 2;
    bool isAttacking = false;
    engine::Ref<engine::AudioSource> hitAudio;
    float minDistToOwner = 2.1f;
    float speed = 8;
    engine::Ref<engine::CharacterController> characterController;
    double lastChTime1 = 0;
    bool isChasing = false;
    std::string guardId;  // the shop id it was bought under

    void SetOwner(CharacterMotor* owner);
    bool isMine() const;
    bool dead() const { return dead_; }
    engine::NetworkView* view() const;
    int ViewId() const;

    void ApplyDamage(float val, int fromWhom) override;
    void ApplyHeal(float val) override;
    void OnAnimationEvent(const std::string& name) override;

    virtual void CheckAttack();
    virtual void StartAttack();
    virtual void StopAttack();
    virtual void DamageTarget();
    virtual void DestroySelf();
    void OnMyOwnerDamaged(CharacterMotor* owner, int fromWhom);

    // The calls' handlers.
    void SyncAnimRun();
    void SyncAnimIdle();
    void StartAttackR(int index);
    void StopAttackR();
    void DamageRPC(float damage, int fromWhom);
    void UpdateHPFrom(float newHp, const engine::RpcInfo& info);

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void Follow();
    void UpdateHP(float newHp);
    float DistanceTo(const engine::Component* c) const;
    bool dead_ = false;
    bool hadOwner_ = false;
    engine::EventToken damagedToken_;
};

// The character's bodyguard on this member (the one whose owner it is), or null.
Bodyguard* BodyguardOf(const CharacterMotor& who);
// Creates the bodyguard bought under `guardId` by networked creation 3 ahead of and 2 to the left
// of the character, turned like it, and makes the character its owner. Null, and nothing made,
// when the character already has one (one at a time) or the catalog has no such bodyguard.
Bodyguard* CallBodyguard(CharacterMotor& who, std::string_view guardId);
// Removes the character's bodyguard, if it has one.
void DestroyCurrentBodyguard(CharacterMotor& who);

// Carried by one bodyguard kind for its looks only.
class SantaGirlBodyguard : public engine::Component {};

}  // namespace game
