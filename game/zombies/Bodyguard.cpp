/*
 * Runs a networked companion in which one copy decides and the rest replay. Each frame the owning
 * copy compares distances to its enemy and its player, sends attack and run or idle changes
 * through CallAll, and moves itself. Damage takes two hops: ApplyDamage tells everyone, the owning
 * copy alone subtracts, then it sends the remaining hit points, and UpdateHP handles death on each
 * copy. The enemy comes from the player's damage event, which SetOwner subscribes to and OnDestroy
 * must release. Without a view id the same steps run locally.
 */
#include "game/zombies/Bodyguard.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterMotor.h"
#include "game/zombies/ZombieBot.h"

namespace game {

namespace {

constexpr const char* kDestroyInvoke = "DestroySelf";

// Runs a handler through the network or directly, not both: a successful send returns before
// local(), and a missing view, a zero id or a refused send falls through to it.
template <class Local, class... A>
void CallAll(engine::NetworkView* v, engine::RpcName name, Local local, const A&... args) {
    if (v && v->viewID() != 0 && v->RPC(name, net::RpcTarget::All, args...)) return;
    local();
}

// Takes the first receiver in component order and skips those already queued for destruction, so a
// blow doesn't land on a component about to vanish.
IDamageReciver* ReceiverOn(engine::GameObject& go) {
    for (const auto& c : go.components())
        if (!c->destroyPending())
            if (auto* r = dynamic_cast<IDamageReciver*>(c.get())) return r;
    return nullptr;
}

}  // namespace

Bodyguard::Bodyguard() {
    RegisterRpc(kSyncAnimRun, &Bodyguard::SyncAnimRun);
    RegisterRpc(kSyncAnimIdle, &Bodyguard::SyncAnimIdle);
    RegisterRpc(kGuardStartAttackR, &Bodyguard::StartAttackR);
    RegisterRpc(kGuardStopAttackR, &Bodyguard::StopAttackR);
    RegisterRpc(kGuardDamageRPC, &Bodyguard::DamageRPC);
    // Bound to UpdateHPFrom rather than UpdateHP, so that hit points arriving over the network
    // pass the sender check first.
    RegisterRpc(kGuardUpdateHP, &Bodyguard::UpdateHPFrom);
}

Bodyguard::~Bodyguard() = default;

engine::NetworkView* Bodyguard::view() const { return GetComponent<engine::NetworkView>(); }
int Bodyguard::ViewId() const {
    const engine::NetworkView* v = view();
    return v ? v->viewID() : 0;
}
// An object without a view counts as owned here, which lets the same code drive it with no
// network.
bool Bodyguard::isMine() const {
    const engine::NetworkView* v = view();
    return !v || v->isMine();
}

// Fills in only what was not assigned beforehand; the animator is looked for on the object itself
// before its children.
void Bodyguard::Awake() {
    if (!animator) animator = GetComponent<engine::Animator>();
    if (!animator) animator = GetComponentInChildren<engine::Animator>();
    if (!characterController) characterController = GetComponent<engine::CharacterController>();
}

void Bodyguard::Start() {
    if (engine::Animator* a = animator.get()) a->Play("Idle");
}

// The subscribed lambda holds a bare this, so the subscription must end before the object does, or
// the player's next damage would call into a destroyed guard.
void Bodyguard::OnDestroy() {
    if (CharacterMotor* o = myOwner.get()) o->DamagedBySomeone.Unsubscribe(damagedToken_);
}

void Bodyguard::SetOwner(CharacterMotor* owner) {
    // Must come before myOwner and damagedToken_ are overwritten: the token belongs to the old
    // owner's event, and afterwards there is no way to unsubscribe it.
    if (CharacterMotor* old = myOwner.get()) old->DamagedBySomeone.Unsubscribe(damagedToken_);
    myOwner = owner;
    hadOwner_ = owner != nullptr;
    // Only the owning copy listens, because it alone picks enemies and attacks.
    if (owner && isMine())
        damagedToken_ = owner->DamagedBySomeone.Subscribe([this](CharacterMotor* who, int from) { OnMyOwnerDamaged(who, from); });
}

// No target counts as infinitely far, so every range check on it fails.
float Bodyguard::DistanceTo(const engine::Component* c) const {
    return c ? engine::Vector3::Distance(transform().position(), c->transform().position()) : INFINITY;
}

void Bodyguard::LateUpdate() {
    const engine::NetworkView* v = view();
    auto* net = engine::GetNetwork(context());
    // Its player left the room: every member drops its copy.
    if (v && v->viewID() != 0 && net && net->client().InRoom() && v->ownerActorNr() == 0) {
        // A local destroy, run before the isMine test: with owner number 0 there is no owning
        // member to do it for the others.
        context().Destroy(&gameObject());
        return;
    }
    if (!isMine()) return;
    // The owner's character is gone (it left, or the view passed to a member that never had one).
    if (!myOwner && !dead_) {
        // The dead_ test leaves a dying guard alone: its removal is already scheduled by UpdateHP,
        // and an early one would cut the death animation short.
        DestroySelf();
        return;
    }
    CheckAttack();
    if (hp > 0) Follow();
}

void Bodyguard::Follow() {
    CharacterMotor* owner = myOwner.get();
    if (!owner) return;
    engine::Vector3 d = owner->transform().position() - transform().position();
    const float dist = d.magnitude();
    const double now = context().time().time;
    // Within this branch dist is at least minDistToOwner (2.1 by default), so the division below
    // can't be by zero.
    if (dist >= minDistToOwner) {
        engine::Vector3 flat{d.x, 0, d.z};
        // Turns about the vertical only. A player straight above or below gives a flat vector near
        // zero, which has no direction to look along, so the old rotation stays.
        if (flat.sqrMagnitude() > 1e-8f) transform().SetRotation(engine::Quaternion::LookRotation(flat.normalized()));
        if (engine::CharacterController* mover = characterController.get()) mover->SimpleMove(d / dist * speed);
        // Sent on the change into running, not each frame; isChasing is set just below.
        if (!isChasing) CallAll(view(), kSyncAnimRun, [this] { SyncAnimRun(); });
        lastChTime1 = now;
        isChasing = true;
    } else if (isChasing && now - lastChTime1 > kIdleAfter) {
        CallAll(view(), kSyncAnimIdle, [this] { SyncAnimIdle(); });
        isChasing = false;
    }
}

void Bodyguard::OnMyOwnerDamaged(CharacterMotor* owner, int fromWhom) {
    CharacterMotor* mine = myOwner.get();
    // Never its own player (its own grenade), never itself, never nobody.
    if (!mine || owner != mine || fromWhom == 0 || fromWhom == mine->ViewId() || fromWhom == ViewId()) return;
    auto* net = engine::GetNetwork(context());
    engine::NetworkView* attacker = net ? net->FindView(fromWhom) : nullptr;
    if (!attacker || attacker->gameObject().destroyPending()) return;
    // A newer attacker replaces the current enemy; one at 15 or beyond leaves it as it was.
    if (engine::Vector3::Distance(attacker->transform().position(), mine->transform().position()) < kEnemyRadius)
        myEnemy = attacker;
}

// Acts on changes only, so a fight costs one call at its start and one at its end. With attackDist
// 2, an enemy at 1.9 starts the attack and one at exactly 2 stops it.
void Bodyguard::CheckAttack() {
    engine::NetworkView* enemy = myEnemy.get();
    if (!enemy || hp <= 0) return;
    const float d = DistanceTo(enemy);
    if (d < attackDist && !isAttacking) StartAttack();
    else if (d >= attackDist && isAttacking) StopAttack();
}

void Bodyguard::StartAttack() { CallAll(view(), kGuardStartAttackR, [this] { StartAttackR(0); }, 0); }
void Bodyguard::StopAttack() { CallAll(view(), kGuardStopAttackR, [this] { StopAttackR(); }); }

void Bodyguard::SyncAnimRun() {
    if (engine::Animator* a = animator.get()) a->Play("Run");
}
void Bodyguard::SyncAnimIdle() {
    if (engine::Animator* a = animator.get()) a->CrossFade("Idle", 0.3f);
}
void Bodyguard::StartAttackR(int) {
    if (engine::Animator* a = animator.get()) a->SetBool("Attack", true);
    isAttacking = true;
}
void Bodyguard::StopAttackR() {
    isAttacking = false;
    if (engine::Animator* a = animator.get()) a->SetBool("Attack", false);
}

// The strike's animation event, not a timer, decides when a blow lands.
void Bodyguard::OnAnimationEvent(const std::string& name) {
    if (name == zombies::BotAnimEvents::kAttackEvent) DamageTarget();
}

void Bodyguard::DamageTarget() {
    engine::NetworkView* enemy = myEnemy.get();
    if (!enemy || dead_) return;
    if (engine::AudioSource* a = hitAudio.get()) a->Play();
    // Distance is measured again because the enemy may have moved since the swing began. Only the
    // owning copy deals the damage, otherwise one blow would count once per member.
    if (!isMine() || DistanceTo(enemy) > attackDist) return;
    if (IDamageReciver* r = ReceiverOn(enemy->gameObject())) r->Damage(damagePerAttack, 0);
}

// Sent to everyone, since the caller may not own the guard; DamageRPC then ignores it on all but
// the owning copy.
void Bodyguard::ApplyDamage(float val, int fromWhom) {
    CallAll(view(), kGuardDamageRPC, [&] { DamageRPC(val, fromWhom); }, val, fromWhom);
}

void Bodyguard::ApplyHeal(float) {}

void Bodyguard::DamageRPC(float damage, int) {
    if (!std::isfinite(damage) || damage <= 0) return;
    if (!isMine() || hp <= 0 || dead_) return;
    const float left = hp - damage;
    // Lowered before the send, so another hit arriving meanwhile subtracts from the new value or
    // finds the guard finished. From 260, a hit of 15 sends 245.
    hp = left;
    CallAll(view(), kGuardUpdateHP, [&] { UpdateHP(left); }, left);
}

void Bodyguard::UpdateHPFrom(float newHp, const engine::RpcInfo& info) {
    const engine::NetworkView* v = view();
    // Only the view's owner may state the hit points; a value from any other sender is dropped.
    if (v && info.sender != v->ownerActorNr()) return;
    UpdateHP(newHp);
}

void Bodyguard::UpdateHP(float newHp) {
    // dead_ makes death final: a later positive value can't revive the guard, and a second fatal
    // one can't schedule another removal.
    if (!std::isfinite(newHp) || dead_) return;
    hp = newHp;
    if (hp > 0) return;
    dead_ = true;
    isAttacking = false;
    if (engine::Animator* a = animator.get()) a->Play("Die");
    if (isMine()) Invoke(kDestroyInvoke, kRemoveAfterDeath, [this] { DestroySelf(); });
}

void Bodyguard::DestroySelf() {
    // Covers removal by hand during the three seconds after death, when the delayed call is still
    // pending.
    CancelInvoke(kDestroyInvoke);
    if (auto* net = engine::GetNetwork(context()); net && ViewId() != 0) net->Destroy(&gameObject());
    else context().Destroy(&gameObject());
}

// One queued for destruction no longer counts, so a replacement can be called at once; a dead one
// still counts until its removal.
Bodyguard* BodyguardOf(const CharacterMotor& who) {
    for (Bodyguard* g : who.context().FindObjectsOfType<Bodyguard>())
        if (g->myOwner.get() == &who && !g->gameObject().destroyPending()) return g;
    return nullptr;
}

Bodyguard* CallBodyguard(CharacterMotor& who, std::string_view guardId) {
    if (BodyguardOf(who)) return nullptr;
    const DataModel* dm = DataModel::instance();
    const std::string name = dm ? dm->BodyguardTemplateName(guardId) : std::string();
    engine::Context& ctx = who.context();
    auto* net = engine::GetNetwork(ctx);
    if (name.empty() || !net) return nullptr;
    const engine::Transform& t = who.transform();
    // For a character at (10, 0, 5) whose forward is +z and right is +x, this gives (8, 0, 8).
    const engine::Vector3 at = t.position() + t.forward() * 3.0f - t.right() * 2.0f;
    engine::GameObject* go = net->Instantiate(name, at, t.rotation());
    Bodyguard* g = go ? go->GetComponent<Bodyguard>() : nullptr;
    // Set right after creation: a guard that reaches LateUpdate on its owning copy without an
    // owner destroys itself.
    if (g) g->SetOwner(&who);
    return g;
}

void DestroyCurrentBodyguard(CharacterMotor& who) {
    if (Bodyguard* g = BodyguardOf(who)) g->DestroySelf();
}

}  // namespace game
