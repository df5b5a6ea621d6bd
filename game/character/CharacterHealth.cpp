#include "game/character/CharacterHealth.h"
#include "game/character/CharacterSeat.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "game/character/CharacterCalls.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/character/PlayerGhost.h"
#include "game/arena/ArenaScript.h"
#include "game/catalog/StatisticsManager.h"
#include "game/core/Match.h"

namespace game {

namespace {

// A call to all runs here at once, inside the send; without a view id (no room) it runs here only.
template <class Local, class... A>
void CallAll(engine::NetworkView* v, engine::RpcName name, Local local, const A&... args) {
    if (v && v->viewID() != 0 && v->RPC(name, net::RpcTarget::All, args...)) return;
    local();
}

CharacterMotor* CharacterOfView(engine::Context& ctx, int viewId) {
    if (viewId == 0) return nullptr;
    auto* net = engine::GetNetwork(ctx);
    engine::NetworkView* v = net ? net->FindView(viewId) : nullptr;
    return v ? v->GetComponent<CharacterMotor>() : nullptr;
}

engine::NetworkView* FindViewById(engine::Context& ctx, int viewId) {
    if (viewId == 0) return nullptr;
    auto* net = engine::GetNetwork(ctx);
    return net ? net->FindView(viewId) : nullptr;
}

}  // namespace

CharacterHealth::CharacterHealth() {
    // "DamageRPC" is open to every member: whoever hits reports it, area damage from each member.
    RegisterRpc(kDamageRPC, &CharacterHealth::DamageRPC);
    RegisterRpc(kUpdateHP, &CharacterHealth::UpdateHPFrom);
    RegisterRpc(kUpdateFragsCountRPC, &CharacterHealth::UpdateFragsCountFrom);
    RegisterRpc(kRespawnRPC, &CharacterHealth::RespawnFrom);
    RegisterRpc(kEnterPauseModeRPC, &CharacterHealth::EnterPauseModeFrom);
    RegisterRpc(kOutFromPauseModeRPC, &CharacterHealth::OutFromPauseModeFrom);
}

void CharacterHealth::Awake() { motor_ = GetComponent<CharacterMotor>(); }

engine::NetworkView* CharacterHealth::view() const { return GetComponent<engine::NetworkView>(); }
bool CharacterHealth::isMine() const { return motor_ && motor_->isMine(); }
int CharacterHealth::ViewId() const { return motor_ ? motor_->ViewId() : 0; }
bool CharacterHealth::IsAlive() const { return motor_ && motor_->IsAlive(); }

bool CharacterHealth::SentByOwner(const engine::RpcInfo& info, engine::RpcName call) const {
    const engine::NetworkView* v = view();
    if (v && info.sender == v->ownerActorNr()) return true;
    const_cast<CharacterHealth*>(this)->context().log().Warn(
        "character {}: \"{}\" from actor {} who does not own it dropped", ViewId(), call.name(), info.sender);
    return false;
}

// ---------------------------------------------------------------- damage and healing

void CharacterHealth::ApplyDamage(float val, int fromWhom) {
    if (motor_->isInCar && !seatedOnMotorbike) return;  // the vehicle takes the hits
    CallAll(view(), kDamageRPC, [&] { DamageRPC(val, fromWhom); }, val, fromWhom);
}

void CharacterHealth::DamageRPC(float dmg, int fromWhom) {
    // A peer's number: negative damage would heal past the maximum, NaN would poison the hit points.
    if (!std::isfinite(dmg) || dmg < 0) {
        context().log().Warn("character {}: \"DamageRPC\" with damage {} dropped", ViewId(), dmg);
        return;
    }
    lastDamagedMeViewId = fromWhom;
    if (isMine()) DamageStep(dmg, fromWhom);
}

void CharacterHealth::DamageStep(float dmg, int fromWhom) {
    GetCharacterEvents(context()).Damaged.Raise(motor_.get(), fromWhom);  // dead or not
    if (motor_->playerInfo.hitPoints <= 0) return;
    const float hp = std::max(0.0f, motor_->playerInfo.hitPoints - dmg);
    CallAll(view(), kUpdateHP, [&] { UpdateHP(hp); }, hp);
    motor_->DamagedBySomeone.Raise(motor_.get(), fromWhom);
}

void CharacterHealth::OnFellOnKillFloor() {
    // Hit points are the owner's: the other members' floors see their copies fall and wait for
    // the owner's calls.
    if (!isMine() || !IsAlive()) return;
    // A death by falling has no killer (source 0), whoever hit it last, and no seat shields it.
    const float dmg = static_cast<float>(motor_->playerInfo.max_hp);
    const int nobody = 0;
    CallAll(view(), kDamageRPC, [&] { DamageRPC(dmg, nobody); }, dmg, nobody);
}

void CharacterHealth::ApplyHeal(float val) {
    if (!isMine() || !std::isfinite(val) || val < 0) return;
    // No death test here: a heal that reaches a dead character only raises its hit points.
    const float hp = std::min(motor_->playerInfo.hitPoints + val, static_cast<float>(motor_->playerInfo.max_hp));
    CallAll(view(), kUpdateHP, [&] { UpdateHP(hp); }, hp);
}

void CharacterHealth::UpdateHPFrom(float newHP, const engine::RpcInfo& info) {
    if (SentByOwner(info, kUpdateHP)) UpdateHP(newHP);
}

void CharacterHealth::UpdateHP(float newHP) {
    if (!std::isfinite(newHP)) {
        context().log().Warn("character {}: \"UpdateHP\" with {} dropped", ViewId(), newHP);
        return;
    }
    const bool wasAlive = IsAlive();
    motor_->playerInfo.hitPoints = engine::Mathf::Clamp(newHP, 0.0f, static_cast<float>(motor_->playerInfo.max_hp));
    if (isMine()) ShowOwnHP();
    // Only the step into 0 kills: a repeated 0 must not credit the killer twice.
    if (wasAlive && motor_->playerInfo.hitPoints == 0) DeathStep();
}

void CharacterHealth::ShowOwnHP() {
    if (!isMine()) return;
    GetCharacterEvents(context()).HitPointsChanged.Raise(motor_.get(), motor_->playerInfo.hitPoints);
}

// ---------------------------------------------------------------- death

void CharacterHealth::DeathStep() {
    lastKillerId = lastDamagedMeViewId;
    ++DeathsCount;
    if (CharacterMotor* killer = CharacterOfView(context(), lastDamagedMeViewId); killer && killer != motor_.get())
        ++DeathsByCharacters;
    // Seated: the owner gets out first (the leave step turns the collider back on).
    if (motor_->isMine() && motor_->isInCar)
        if (CharacterSeat* seat = motor_->Seat()) seat->OnLeaveCar();
    SetColliderOn(false);
    CreditKiller(lastDamagedMeViewId);
    // The chat's kill line (WriteFragMsgR) joins with the chat.
    motor_->PlayerCrashed.Raise(motor_.get());
    motor_->isNowShooting = false;
    if (CharacterWeapons* w = motor_->Weapons()) w->HideCurrentGun();
    StartSequence(DeathSequence(life_));
    GetCharacterEvents(context()).Died.Raise(motor_.get(), CharacterOfView(context(), lastDamagedMeViewId));
    SpawnGhost();
}

engine::Sequence CharacterHealth::DeathSequence(int life) {
    co_await engine::Seconds{kKillerCameraDelay};
    // A respawn that came first (a quick play-again) keeps the player's own camera.
    if (!isMine() || life != life_) co_return;
    // A bot has nobody to show its killer to: it only waits as long and comes back.
    const bool person = motor_->isLocalPlayer();
    if (engine::NetworkView* killer = FindViewById(context(), lastKillerId); killer && person)
        GetCharacterEvents(context()).KillerViewBegins.Raise(motor_.get(), &killer->transform());
    // The killer window's continue ends a person's view and respawns it; a bot has no window and
    // comes back when that button would unlock. A paused player comes back when the next match
    // starts (OutFromPauseMode).
    if (person) co_return;
    co_await engine::Seconds{kBotRespawnDelay - kKillerCameraDelay};
    if (life != life_ || IsAlive() || isRespawning() || isInPauseMode) co_return;
    Respawn();
}

void CharacterHealth::SpawnGhost() {
    if (ghostTemplate.empty() || !context().HasTemplate(ghostTemplate)) return;
    engine::GameObject* ghost = context().Instantiate(ghostTemplate, transform().position(), transform().rotation());
    if (!ghost) return;
    PlayerGhost* g = ghost->GetComponent<PlayerGhost>();
    if (!g) return;
    for (const auto& c : gameObject().components()) {
        if (dynamic_cast<IWornItems*>(c.get()) && !c->destroyPending()) {
            g->clothingManager = c.get();
            break;
        }
    }
}

void CharacterHealth::SetColliderOn(bool on) {
    if (engine::CharacterController* cc = motor_->characterController.get()) cc->SetEnabled(on);
}

void CharacterHealth::CreditKiller(int killerViewId) {
    auto* net = engine::GetNetwork(context());
    engine::NetworkView* killerView = net ? net->FindView(killerViewId) : nullptr;
    CharacterMotor* killer = killerView ? killerView->GetComponent<CharacterMotor>() : nullptr;
    if (!killer || killer == motor_.get()) return;
    // Only the killer's own member counts. The victim's member leaves it to the others unless it
    // runs the killer too (a bot, or the person against its own bots).
    if (isMine() && !killer->isMine()) return;
    const TeamID mine = motor_->myTeam;
    const bool counts = killer->myTeam != mine || killer->myTeam == TeamID::None || mine == TeamID::None;
    if (!counts) return;
    GetCharacterEvents(context()).KillCredited.Raise(killerViewId);
}

CharacterMotor* CharacterHealth::LastKiller() const {
    return CharacterOfView(const_cast<CharacterHealth*>(this)->context(), lastKillerId);
}

// ---------------------------------------------------------------- respawn

std::vector<engine::Vector3> CharacterHealth::OthersPositions() const {
    const IMatch* match = CurrentMatch(const_cast<CharacterHealth*>(this)->context());
    return match ? match->CharacterPositionsExcept(&gameObject()) : std::vector<engine::Vector3>{};
}

void CharacterHealth::Respawn() {
    if (!isMine()) return;
    gameObject().SetActive(true);
    CallAll(view(), kRespawnRPC, [&] { RespawnRPC(); });
}

void CharacterHealth::RespawnFrom(const engine::RpcInfo& info) {
    if (SentByOwner(info, kRespawnRPC)) RespawnRPC();
}

void CharacterHealth::RespawnRPC() {
    ++life_;
    if (respawnSequence_) StopSequence(respawnSequence_);
    respawnSequence_ = StartSequence(RespawnSequence());
}

bool CharacterHealth::isRespawning() const { return respawnSequence_ && IsSequenceRunning(respawnSequence_); }

engine::Sequence CharacterHealth::RespawnSequence() {
    SetColliderOn(true);
    lastDamagedMeViewId = 0;
    co_await engine::NextFrame{};
    if (isMine()) {
        if (ArenaScript* arena = ArenaScript::instance()) {
            engine::Transform* hidden = arena->GetHiddedRespawnPoint();
            if (isInPauseMode && hidden) transform().SetPosition(hidden->position());
            else transform().SetPosition(arena->GetRandomRespawnPoint(OthersPositions()));
        }
    }
    if (CharacterWeapons* w = motor_->Weapons()) w->OnRespawn();
    motor_->PlayerRespawned.Raise(motor_.get());
    co_await engine::Seconds{kRespawnHealDelay};
    if (isMine()) {
        if (DamageReciver2* receiver = GetComponent<DamageReciver2>(); receiver && receiver->myTarget())
            receiver->Heal(static_cast<float>(motor_->playerInfo.max_hp));
        else
            ApplyHeal(static_cast<float>(motor_->playerInfo.max_hp));
    }
}

// ---------------------------------------------------------------- frags and experience

void CharacterHealth::IncreaseFragsCount() {
    ++FragsCount;
    GetCharacterEvents(context()).FragMade.Raise(motor_.get(), motor_->myTeam);
    const int count = FragsCount;
    CallAll(view(), kUpdateFragsCountRPC, [&] { UpdateFragsCountRPC(count); }, count);
}

void CharacterHealth::ResetOnPlayAgain() {
    if (!isMine()) return;
    if (DamageReciver2* receiver = GetComponent<DamageReciver2>(); receiver && receiver->myTarget())
        receiver->Heal(static_cast<float>(motor_->playerInfo.max_hp));
    else
        ApplyHeal(static_cast<float>(motor_->playerInfo.max_hp));
    CallAll(view(), kUpdateFragsCountRPC, [&] { UpdateFragsCountRPC(0); }, 0);
}

void CharacterHealth::UpdateFragsCountFrom(int count, const engine::RpcInfo& info) {
    if (SentByOwner(info, kUpdateFragsCountRPC)) UpdateFragsCountRPC(count);
}

void CharacterHealth::UpdateFragsCountRPC(int count) { FragsCount = count < 0 ? 0 : count; }

void CharacterHealth::AddExp(int exp) {
    if (motor_ && motor_->isLocalPlayer()) StatisticsManager::AddExp(exp);  // a bot's frags earn the person nothing
}

// ---------------------------------------------------------------- pause

void CharacterHealth::EnterPauseMode() {
    if (!motor_->isInCar && isMine()) {
        if (ArenaScript* arena = ArenaScript::instance())
            if (engine::Transform* hidden = arena->GetHiddedRespawnPoint()) transform().SetPosition(hidden->position());
    }
    CallAll(view(), kEnterPauseModeRPC, [&] { EnterPauseModeRPC(); });
}

void CharacterHealth::OutFromPauseMode() {
    if (!motor_->isInCar) {
        GetCharacterEvents(context()).BackFromPause.Raise(motor_.get());
        if (isMine())
            if (ArenaScript* arena = ArenaScript::instance())
                transform().SetPosition(arena->GetRandomRespawnPoint(OthersPositions()));
    }
    CallAll(view(), kOutFromPauseModeRPC, [&] { OutFromPauseModeRPC(); });
    // Dead (a death in a vehicle may leave the collider on, so the hit points decide), and not
    // already on the way back.
    if (isMine() && !IsAlive() && !isRespawning()) Respawn();
}

void CharacterHealth::EnterPauseModeFrom(const engine::RpcInfo& info) {
    if (SentByOwner(info, kEnterPauseModeRPC)) EnterPauseModeRPC();
}

void CharacterHealth::OutFromPauseModeFrom(const engine::RpcInfo& info) {
    if (SentByOwner(info, kOutFromPauseModeRPC)) OutFromPauseModeRPC();
}

// The current weapon stops shooting here once the weapon set exists.
void CharacterHealth::EnterPauseModeRPC() { isInPauseMode = true; }
void CharacterHealth::OutFromPauseModeRPC() { isInPauseMode = false; }

}  // namespace game
