/*
 * Drives zombies that hunt the nearest player, with one owning copy deciding for all members. A
 * repeating UpdateTarget picks the target and steers the agent, Update starts and stops attacks by
 * distance, and animation events deal the blows. Damage goes to everyone, is subtracted by the
 * owning copy alone and returns as remaining hit points, on which each copy runs its own death
 * steps. When ownership moves, the hunt is cancelled and restarted on the new owner. InvZombie
 * chooses between an agent and a character controller, and a roster shared through the context
 * tracks the zombies and counts spawns and kills.
 */
#include "game/zombies/ZombieBot.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/arena/ArenaScript.h"
#include "game/character/CharacterMotor.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"

namespace game::zombies {

namespace {

// Scheduled calls are cancelled by these names, so scheduling and cancelling must use the same
// constant.
constexpr const char* kTargetInvoke = "UpdateTarget";
constexpr const char* kDestroyInvoke = "DestroySelf";

// A call to all runs here at once, inside the send; without a view id (no room) it runs here only.
template <class Local, class... A>
void CallAll(engine::NetworkView* v, engine::RpcName name, Local local, const A&... args) {
    if (v && v->viewID() != 0 && v->RPC(name, net::RpcTarget::All, args...)) return;
    local();
}

}  // namespace

// Returns the index of the nearest candidate, or -1 when none qualifies. With the local player at
// 9 and a living one at 4, the result is the second; with both at 5, it is the local one.
int ChooseTarget(engine::Vector3 from, const std::vector<TargetCandidate>& candidates) {
    int best = -1;
    float bestDist = 0;
    bool bestLocal = false;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const TargetCandidate& c = candidates[i];
        // Other players need positive hit points, and the negated test also rejects NaN. The local
        // character is considered whatever its hit points are.
        if (!c.local && !(c.hp > 0)) continue;
        const float d = engine::Vector3::Distance(from, c.position);
        // A NaN distance accepted first would lose no later comparison, and so would stay the best
        // for good.
        if (!std::isfinite(d)) continue;
        // The local character wins a tie, whichever order the candidates come in.
        const bool better = best < 0 || d < bestDist || (d == bestDist && c.local && !bestLocal);
        if (!better) continue;
        best = static_cast<int>(i);
        bestDist = d;
        bestLocal = c.local;
    }
    return best;
}

// ---------------------------------------------------------------- roster

ZombieRoster& GetZombieRoster(engine::Context& ctx) { return ctx.Static<ZombieRoster>(); }

// Counts by kind and active state only, so a dead InvZombie whose body still lies there is
// included, unlike in AliveCount.
int ZombieRoster::InvZombieCount() const {
    int n = 0;
    for (const auto& z : zombies)
        if (BotController* b = z.get(); b && dynamic_cast<InvZombie*>(b) && b->gameObject().activeInHierarchy()) ++n;
    return n;
}

int ZombieRoster::AliveCount() const { return static_cast<int>(Living().size()); }

// Returns a snapshot of plain pointers, so a caller may kill zombies while walking it; the
// pointers are meant for immediate use, not for keeping.
std::vector<BotController*> ZombieRoster::Living() const {
    std::vector<BotController*> out;
    for (const auto& z : zombies)
        if (BotController* b = z.get(); b && !b->dead() && b->gameObject().activeInHierarchy()) out.push_back(b);
    return out;
}

// ---------------------------------------------------------------- the zombie

BotController::BotController() {
    RegisterRpc(kZombieDamageRPC, &BotController::DamageRPC);
    // Goes to UpdateHPFrom, which checks the sender, while the local path in DamageRPC calls
    // UpdateHP directly.
    RegisterRpc(kZombieUpdateHP, &BotController::UpdateHPFrom);
    RegisterRpc(kUpdateTargetR, &BotController::UpdateTargetR);
    RegisterRpc(kZombieStartAttackR, &BotController::StartAttackR);
    RegisterRpc(kZombieStopAttackR, &BotController::StopAttackR);
}

BotController::~BotController() = default;

engine::NetworkView* BotController::view() const { return GetComponent<engine::NetworkView>(); }
int BotController::ViewId() const {
    const engine::NetworkView* v = view();
    return v ? v->viewID() : 0;
}
// Without a view the zombie belongs to this member, so it hunts and takes damage with no network.
bool BotController::isMine() const {
    const engine::NetworkView* v = view();
    return !v || v->isMine();
}

void BotController::Awake() {
    if (!animator) animator = GetComponent<engine::Animator>();
    if (!agent) agent = GetComponent<engine::NavMeshAgent>();
    ZombieRoster& roster = GetZombieRoster(context());
    auto& list = roster.zombies;
    // Clears references to zombies that are gone; doing it at each spawn keeps the list from
    // growing through a long match.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& r) { return !r; }), list.end());
    list.emplace_back(this);
    ++roster.spawned;
    // Virtual: InvZombie replaces it, and has to set the fields it reads before calling this
    // Awake.
    SetUpNavigation();
}

void BotController::SetUpNavigation() {
    // Copies that don't own the zombie keep the agent off, so it doesn't pull against the position
    // they receive.
    if (engine::NavMeshAgent* a = agent.get()) a->SetEnabled(isMine());
}

void BotController::Start() {
    masterToken_ = MultiplayerController::MasterClientChanged().Subscribe([this] { OnMasterClientSwitched(); });
    // The baseline that Update compares with to notice a change of ownership.
    wasMine_ = isMine();
    if (wasMine_) {
        hunting_ = true;
        // With no initial delay, the zombie looks for a target straight away and then once every
        // UpdateTargetPeriod.
        InvokeRepeating(kTargetInvoke, 0, UpdateTargetPeriod, [this] { UpdateTarget(); });
    }
    // A random first delay keeps zombies that spawn together from groaning in chorus.
    groanIn_ = context().random().Range(1.0f, 4.0f);
}

void BotController::OnDestroy() {
    // The event outlives the zombie and its handler captures this, so the subscription has to end
    // here.
    MultiplayerController::MasterClientChanged().Unsubscribe(masterToken_);
}

void BotController::OnMasterClientSwitched() {
    // Cancelled first in every case: an owner that stays owner would otherwise run two hunts at
    // once.
    CancelInvoke(kTargetInvoke);
    hunting_ = false;
    // The owner hunts: after a master change that is the new master for survival zombies (the
    // room hands the leaver's objects to it), while a sandbox zombie stays its player's.
    wasMine_ = isMine();
    if (engine::NavMeshAgent* a = agent.get()) {
        a->SetEnabled(wasMine_ && !dead_);
        // The agent was off while the body followed another member's movement, so it is put where
        // the body is now before it walks.
        if (wasMine_) a->Warp(transform().position());
    }
    if (wasMine_ && !dead_) {
        hunting_ = true;
        InvokeRepeating(kTargetInvoke, 0, UpdateTargetPeriod, [this] { UpdateTarget(); });
    } else {
        // A copy that no longer owns the zombie, or a dead one, forgets its target, so it can't
        // carry on a fight from stale state.
        targetPlayer = {};
        isAttacking = false;
    }
}

void BotController::Update() {
    // Ownership can arrive after the master change itself: catch up as soon as it does.
    if (isMine() != wasMine_) OnMasterClientSwitched();
    if (!dead_) {
        groanIn_ -= context().time().deltaTime;
        if (groanIn_ <= 0) {
            Groan();
            groanIn_ = context().random().Range(3.0f, 7.0f);
        }
    }
    // The target may vanish between two hunts, hence the check on each frame.
    if (isMine() && targetPlayer && hp > 0) CheckAttack();
}

void BotController::Groan() {
    engine::AudioSource* voice = myVoiceAudio.get();
    // Waits for a free voice, so a groan doesn't cut off a sound still playing. The clip is set
    // each time because the death sound uses the same source.
    if (voice && groanSound && !voice->isPlaying()) {
        voice->clip = groanSound;
        voice->loop = false;
        voice->Play();
    }
}

void BotController::UpdateTarget() {
    GameController* gc = GameController::instance();
    if (!gc || !gc->OurPlayer) return;
    // The two lists grow in step, so the index ChooseTarget returns for candidates also finds the
    // motor.
    std::vector<TargetCandidate> candidates;
    std::vector<CharacterMotor*> motors;
    candidates.push_back({gc->OurPlayer->transform().position(), gc->OurPlayer->HP(), true});
    motors.push_back(gc->OurPlayer.get());
    for (const auto& r : gc->OtherPlayers) {
        CharacterMotor* m = r.get();
        // Skips departed players and the local one, which is already first in the list.
        if (!m || m == gc->OurPlayer.get()) continue;
        candidates.push_back({m->transform().position(), m->playerInfo.hitPoints, false});
        motors.push_back(m);
    }
    const int pick = ChooseTarget(transform().position(), candidates);
    // With no valid candidate the target is cleared, which also ends the attack checks in Update.
    targetPlayer = pick >= 0 ? motors[static_cast<size_t>(pick)] : nullptr;
    CallAll(view(), kUpdateTargetR, [this] { UpdateTargetR(); });
    engine::NavMeshAgent* a = agent.get();
    if (CharacterMotor* t = targetPlayer.get(); t && a && a->enabled()) {
        // The mesh may have turned up after the zombie did (a build on the real clock).
        if (!a->isOnNavMesh()) a->Warp(transform().position());
        // The destination is a fixed point, so the zombie heads for where the target stood at the
        // last hunt until the next one renews it.
        a->SetDestination(t->transform().position());
    }
}

void BotController::UpdateTargetR() {}

float BotController::DistanceToTarget() const {
    CharacterMotor* t = targetPlayer.get();
    // Infinity with no target, so a blow in progress finds nothing in reach.
    return t ? engine::Vector3::Distance(transform().position(), t->transform().position()) : INFINITY;
}

// Sends only on a change of state. The bounds meet without a gap: below attackDist starts, and at
// or above it stops.
void BotController::CheckAttack() {
    if (!targetPlayer || hp <= 0) return;
    const float d = DistanceToTarget();
    if (d < attackDist && !isAttacking) StartAttack();
    else if (d >= attackDist && isAttacking) StopAttack();
}

void BotController::StartAttack() {
    // The agent halts for the strike, and StopAttack lets it walk again; both touch it only while
    // enabled.
    if (engine::NavMeshAgent* a = agent.get(); a && a->enabled()) a->SetIsStopped(true);
    // The owning copy draws the index once and sends it, so all members receive the same one. An
    // attackTypesCount of 3 calls Range(1, 4), and 0 is raised to 1, giving Range(1, 2).
    const int index = context().random().Range(1, std::max(1, attackTypesCount) + 1);
    CallAll(view(), kZombieStartAttackR, [&] { StartAttackR(index); }, index);
}

void BotController::StopAttack() {
    if (engine::NavMeshAgent* a = agent.get(); a && a->enabled()) a->SetIsStopped(false);
    CallAll(view(), kZombieStopAttackR, [this] { StopAttackR(); });
}

void BotController::StartAttackR(int /*index*/) {
    // An attack call that arrives after the death must not set the animation going on a corpse.
    if (dead_) return;
    if (engine::Animator* an = animator.get()) an->SetBool("Attack", true);
    isAttacking = true;
}

void BotController::StopAttackR() {
    isAttacking = false;
    if (engine::Animator* an = animator.get()) an->SetBool("Attack", false);
}

void BotController::DamageTarget() {
    CharacterMotor* t = targetPlayer.get();
    if (!t || dead_) return;
    if (engine::AudioSource* hit = hitAudio.get()) hit->Play();
    // The blow is dealt by the owning copy alone, and only if the target is still in reach at this
    // moment, so stepping back during the swing avoids it.
    if (!isMine() || DistanceToTarget() > attackDist) return;
    // The zombie names itself as the attacker: the victim's bodyguard turns on it, and the death
    // window looks at it. It is no character, so nobody is credited a frag.
    if (auto* receiver = t->GetComponent<DamageReciver2>()) receiver->Damage(damagePerAttack, ViewId());
}

// ---------------------------------------------------------------- hit points

void BotController::ApplyDamage(float val, int fromWhom) {
    // Goes to all members, because whoever hits the zombie need not own it; the owning copy does
    // the arithmetic.
    CallAll(view(), kZombieDamageRPC, [&] { DamageRPC(val, fromWhom); }, val, fromWhom);
}

void BotController::ApplyHeal(float) {}

void BotController::DamageRPC(float damage, int /*fromWhom*/) {
    // A peer's number: NaN would make the zombie immortal, a negative one would heal it.
    if (!std::isfinite(damage) || damage <= 0) {
        context().log().Warn("zombie {}: \"DamageRPC\" with damage {} dropped", ViewId(), damage);
        return;
    }
    if (!isMine() || hp <= 0 || dead_) return;
    const float left = hp - damage;
    hp = left;  // so a second damage in the same frame finds it dead
    // Sends the remaining hit points, not the damage, so all copies end on the same number: 100
    // less 30 sends 70, whatever a copy held before.
    CallAll(view(), kZombieUpdateHP, [&] { UpdateHP(left); }, left);
}

// Takes hit points only from the actor that owns the view; with no view there is no owner to
// compare, and the value goes through.
void BotController::UpdateHPFrom(float newHp, const engine::RpcInfo& info) {
    const engine::NetworkView* v = view();
    if (v && info.sender != v->ownerActorNr()) {
        context().log().Warn("zombie {}: \"UpdateHP\" from actor {} who does not own it dropped", ViewId(), info.sender);
        return;
    }
    UpdateHP(newHp);
}

void BotController::UpdateHP(float newHp) {
    if (!std::isfinite(newHp)) return;
    if (dead_) return;  // a second death, or a revival, of a dead zombie
    hp = newHp;
    if (hp <= 0) DeathSteps();
}

// Runs once per copy, since UpdateHP turns away every value after dead_ is set. That matters here:
// the collider heights are scaled from their current size, and the kill is counted.
void BotController::DeathSteps() {
    dead_ = true;
    isAttacking = false;
    CancelInvoke(kTargetInvoke);
    hunting_ = false;
    if (engine::Animator* an = animator.get()) {
        an->SetBool("Attack", false);
        an->CrossFade("Die", 0.8f);
    }
    // Stopping requires an agent that is enabled and placed on the mesh, so both are checked
    // first.
    if (engine::NavMeshAgent* a = agent.get(); a && a->enabled() && a->isOnNavMesh()) a->SetIsStopped(true);
    // The body lies down: shots and characters pass over it.
    if (auto* capsule = GetComponent<engine::CapsuleCollider>()) {
        // A capsule 2 high becomes 0.4, and a second pass would shrink it to 0.08.
        capsule->SetHeight(capsule->height() * 0.2f);
        capsule->SetCenter(engine::Vector3::zero());
    }
    if (auto* mover = GetComponent<engine::CharacterController>()) {
        mover->SetHeight(mover->height() * 0.2f);
        mover->SetCenter(engine::Vector3::zero());
    }
    if (engine::AudioSource* voice = myVoiceAudio.get(); voice && dieSound) {
        voice->loop = false;
        voice->clip = dieSound;
        voice->Play();
    }
    ZombieRoster& roster = GetZombieRoster(context());
    // Counted before the event is raised, so listeners on Died already read the new total.
    ++roster.killed;
    roster.Died.Raise(this);
    // The owning copy alone schedules the removal, which then takes the object away for everyone
    // through the network.
    if (isMine()) Invoke(kDestroyInvoke, destroyingDuration, [this] { DestroySelf(); });
}

void BotController::DestroySelf() {
    // A network destroy needs a view with an id; without one the object is destroyed just here.
    if (auto* net = engine::GetNetwork(context()); net && view() && ViewId() != 0) net->Destroy(&gameObject());
    else context().Destroy(&gameObject());
}

// ---------------------------------------------------------------- InvZombie

void InvZombie::Awake() {
    if (ArenaScript* arena = ArenaScript::instance()) useNavMesh = arena->isNavMeshArena;
    if (!characterController) characterController = GetComponent<engine::CharacterController>();
    // Last on purpose: the base Awake calls SetUpNavigation, which needs useNavMesh and
    // characterController already set.
    BotController::Awake();
}

// Leaves exactly one means of moving: the agent on navigation mesh arenas, the character
// controller elsewhere. The unused one is destroyed and its reference cleared, so later code that
// tests the reference skips it.
void InvZombie::SetUpNavigation() {
    engine::Context& ctx = context();
    if (useNavMesh) {
        // The agent moves it; a plain capsule takes the hits.
        if (auto* mover = characterController.get()) {
            // Size and centre are read before the controller is destroyed, so that the capsule
            // replacing it covers the same space.
            const float r = mover->radius(), h = mover->height();
            const engine::Vector3 c = mover->center();
            ctx.Destroy(mover);
            characterController = {};
            if (!GetComponent<engine::CapsuleCollider>()) {
                auto* capsule = gameObject().AddComponent<engine::CapsuleCollider>(r, h);
                capsule->SetCenter(c);
            }
        }
        if (auto* body = GetComponent<engine::Rigidbody>()) ctx.Destroy(body);
        // Only the owner's agent walks; the others follow the owner's stream.
        if (engine::NavMeshAgent* a = agent.get()) a->SetEnabled(isMine());
    } else {
        if (engine::NavMeshAgent* a = agent.get()) ctx.Destroy(a);
        // With the reference empty, the agent steps in UpdateTarget, StartAttack and DeathSteps
        // are passed over.
        agent = {};
        if (auto* mover = characterController.get()) mover->SetEnabled(true);
        if (auto* body = GetComponent<engine::Rigidbody>()) {
            // Kinematic and without gravity, so the physics doesn't fight the controller that
            // moves the zombie.
            body->SetKinematic(true);
            body->SetUseGravity(false);
        }
    }
}

// Walks straight at the target where no agent does it, on the owning copy only.
void InvZombie::LateUpdate() {
    CharacterMotor* t = targetPlayer.get();
    if (!t || hp <= 0 || dead_ || !isMine() || useNavMesh) return;
    engine::Vector3 d = t->transform().position() - transform().position();
    // Height is dropped so the zombie neither tilts nor slows under a target above it. An offset
    // of (3, 7, 4) gives length 5 and direction (0.6, 0, 0.8).
    d.y = 0;
    const float len = d.magnitude();
    // Standing on the target's spot leaves no direction, and the division below would blow up.
    if (len < 1e-4f) return;
    d = d / len;
    engine::CharacterController* mover = characterController.get();
    if (!isAttacking && mover) {
        moveDelta = {walkSpeed * d.x, -1, walkSpeed * d.z};
        mover->SimpleMove({moveDelta.x, 0, moveDelta.z});
    }
    // Outside the movement check, so the zombie keeps facing its target while it strikes.
    transform().SetRotation(engine::Quaternion::LookRotation(d));
}

// ---------------------------------------------------------------- BotAnimEvents

void BotAnimEvents::Start() {
    // Searches upwards too, since this component may sit on a child of the zombie, beside the
    // animator that sends the events.
    if (!myBot) myBot = GetComponentInParent<BotController>();
}

void BotAnimEvents::AttackEvent() {
    if (BotController* b = myBot.get()) b->DamageTarget();
}

void BotAnimEvents::OnAnimationEvent(const std::string& name) {
    // Other event names are ignored; the matching one leads to DamageTarget, which decides whether
    // the blow counts.
    if (name == kAttackEvent) AttackEvent();
}

}  // namespace game::zombies
