#pragma once
// A zombie: a networked object owned by the member that created it (the master in survival, the
// player who took it from the inventory in the sandbox). The owner's copy picks the nearest
// character as its target every UpdateTargetPeriod seconds, walks to it, starts and stops the
// attack by reach and deals the damage when the attack animation strikes; every copy plays what
// the owner announces. Hit points are the owner's alone.
//
// game::zombies::BotController is the zombie's behaviour (game::BotController in game/bots is the
// computer player's, a different thing); InvZombie is the kind every zombie template carries
// and the one the spawn limit counts.
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"
#include "engine/network/Rpc.h"
#include "game/character/Health.h"

namespace engine {
class AudioSource;
class CharacterController;
class NavMeshAgent;
class NetworkView;
}  // namespace engine

namespace game {

class CharacterMotor;

namespace zombies {

inline constexpr engine::RpcName kZombieDamageRPC{"DamageRPC"};      // float damage, int attacker view
inline constexpr engine::RpcName kZombieUpdateHP{"UpdateHP"};        // float hp
inline constexpr engine::RpcName kUpdateTargetR{"UpdateTargetR"};    // none
inline constexpr engine::RpcName kZombieStartAttackR{"StartAttackR"};  // int attack index
inline constexpr engine::RpcName kZombieStopAttackR{"StopAttackR"};    // none

// One character a zombie may go for, as the target choice sees it.
struct TargetCandidate {
    engine::Vector3 position;
    float hp = 0;
    bool local = false;  // the choosing member's own character
};
// The nearest candidate: the local one whatever its hit points, the others only while alive; the
// local one wins a tie. -1 when none qualifies.
int ChooseTarget(engine::Vector3 from, const std::vector<TargetCandidate>& candidates);

class BotController;

// The zombies of one context and what happened to them, for the spawn limit, the computer
// players and the end-of-run figures.
struct ZombieRoster {
    std::vector<engine::Ref<BotController>> zombies;  // alive or dying, in creation order
    int spawned = 0;  // created on this member (every copy counts)
    int killed = 0;   // deaths seen on this member
    engine::Event<BotController*> Died;

    // Zombies carrying InvZombie that still exist (dead ones until their removal included).
    int InvZombieCount() const;
    int AliveCount() const;
    std::vector<BotController*> Living() const;
};
ZombieRoster& GetZombieRoster(engine::Context& ctx);

class BotController : public engine::Component, public engine::RpcReceiver, public IDestroyable {
public:
    BotController();
    ~BotController() override;

    // Template settings.
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::NavMeshAgent> agent;  // may be absent
    float damagePerAttack = 10;
    float attackDist = 1.6f;
    float hp = 100;
    float maxHp = 100;
    int attackTypesCount = 1;
    float UpdateTargetPeriod = 2.0f;
    float destroyingDuration = 2.5f;
    float bodyHeight = 1.8f;  // where shots aim: half of it
    engine::Ref<engine::AudioSource> myVoiceAudio, hitAudio;
    engine::ClipPtr dieSound, groanSound;
    std::string kind;  // the template's name

    engine::Ref<CharacterMotor> targetPlayer;  // the owner's copy only
    engine::Vector3 targetPoint;
    bool isAttacking = false;

    bool isMine() const;
    bool dead() const { return dead_; }
    // The target choice is running on this copy.
    bool hunting() const { return IsInvoking("UpdateTarget"); }
    engine::NetworkView* view() const;
    int ViewId() const;

    // IDestroyable: damage from any member travels as "DamageRPC" to the owner.
    void ApplyDamage(float val, int fromWhom) override;
    void ApplyHeal(float val) override;

    virtual void CheckAttack();
    virtual void UpdateTarget();
    virtual void StartAttack();
    virtual void StopAttack();
    // The attack animation's strike.
    virtual void DamageTarget();
    virtual void DestroySelf();
    // Ownership may have changed hands: the owner hunts, the others follow the stream.
    virtual void OnMasterClientSwitched();

    // The calls' handlers (public for tests).
    void DamageRPC(float damage, int fromWhom);
    void UpdateHPFrom(float newHp, const engine::RpcInfo& info);
    void UpdateTargetR();
    void StartAttackR(int index);
    void StopAttackR();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Whether this copy's navigation agent should run (the owner's only).
    virtual void SetUpNavigation();
    void UpdateHP(float newHp);
    void DeathSteps();
    float DistanceToTarget() const;
    void Groan();

    bool dead_ = false;
    bool hunting_ = false;  // the target choice is running on this copy
    bool wasMine_ = false;
    float groanIn_ = 0;
    engine::EventToken masterToken_;
};

// Every zombie template's kind: on maps without a walkable mesh it walks with the capsule mover.
class InvZombie : public BotController {
public:
    engine::Ref<engine::CharacterController> characterController;
    bool useNavMesh = true;
    engine::Vector3 moveDelta;
    float walkSpeed = 4.0f;  // without a walkable mesh

protected:
    void Awake() override;
    void LateUpdate() override;
    void SetUpNavigation() override;
};

// On the zombie's animated model: hands the attack animation's strike to its zombie.
class BotAnimEvents : public engine::Component, public engine::IAnimationEventReceiver {
public:
    static constexpr const char* kAttackEvent = "AttackEvent";
    engine::Ref<BotController> myBot;
    void AttackEvent();
    void OnAnimationEvent(const std::string& name) override;

protected:
    void Start() override;
};

}  // namespace zombies
}  // namespace game
