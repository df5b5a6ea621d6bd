// CharacterMotor's health block: hit points that only the owner writes, the death step on every
// copy, the killer camera and the ghost, respawn, frags, the pause state and experience.
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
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
void CallAll(CharacterMotor& m, std::string_view name, Local local, const A&... args) {
    if (engine::NetworkView* v = m.view(); v && v->viewID() != 0 && v->RPC(name, net::RpcTarget::All, args...)) return;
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

void CharacterMotor::RegisterHealthRpcs() {
    // "DamageRPC" is open to every member: whoever hits reports it, area damage from each member.
    RegisterRpc("DamageRPC", &CharacterMotor::DamageRPC);
    RegisterRpc("UpdateHP", &CharacterMotor::UpdateHPFrom);
    RegisterRpc("UpdateFragsCountRPC", &CharacterMotor::UpdateFragsCountFrom);
    RegisterRpc("RespawnRPC", &CharacterMotor::RespawnFrom);
    RegisterRpc("EnterPauseModeRPC", &CharacterMotor::EnterPauseModeFrom);
    RegisterRpc("OutFromPauseModeRPC", &CharacterMotor::OutFromPauseModeFrom);
}

bool CharacterMotor::SentByOwner(const engine::RpcInfo& info, const char* call) const {
    const engine::NetworkView* v = view();
    if (v && info.sender == v->ownerActorNr()) return true;
    const_cast<CharacterMotor*>(this)->context().log().Warn(
        "character {}: \"{}\" from actor {} who does not own it dropped", ViewId(), call, info.sender);
    return false;
}

// ---------------------------------------------------------------- damage and healing

void CharacterMotor::ApplyDamage(float val, int fromWhom) {
    if (isInCar && !seatedOnMotorbike) return;  // the vehicle takes the hits
    CallAll(*this, "DamageRPC", [&] { DamageRPC(val, fromWhom); }, val, fromWhom);
}

void CharacterMotor::DamageRPC(float dmg, int fromWhom) {
    // A peer's number: negative damage would heal past the maximum, NaN would poison the hit points.
    if (!std::isfinite(dmg) || dmg < 0) {
        context().log().Warn("character {}: \"DamageRPC\" with damage {} dropped", ViewId(), dmg);
        return;
    }
    lastDamagedMeViewId = fromWhom;
    if (isMine()) DamageStep(dmg, fromWhom);
}

void CharacterMotor::DamageStep(float dmg, int fromWhom) {
    GetCharacterEvents(context()).Damaged.Raise(this);  // dead or not
    if (playerInfo.hitPoints <= 0) return;
    const float hp = std::max(0.0f, playerInfo.hitPoints - dmg);
    CallAll(*this, "UpdateHP", [&] { UpdateHP(hp); }, hp);
    DamagedBySomeone.Raise(this, fromWhom);
}

void CharacterMotor::OnFellOnKillFloor() {
    // Hit points are the owner's: the other members' floors see their copies fall and wait for
    // the owner's calls.
    if (!isMine() || !IsAlive()) return;
    // A death by falling has no killer (source 0), whoever hit it last, and no seat shields it.
    const float dmg = static_cast<float>(playerInfo.max_hp);
    const int nobody = 0;
    CallAll(*this, "DamageRPC", [&] { DamageRPC(dmg, nobody); }, dmg, nobody);
}

void CharacterMotor::ApplyHeal(float val) {
    if (!isMine() || !std::isfinite(val) || val < 0) return;
    // No death test here: a heal that reaches a dead character only raises its hit points.
    const float hp = std::min(playerInfo.hitPoints + val, static_cast<float>(playerInfo.max_hp));
    CallAll(*this, "UpdateHP", [&] { UpdateHP(hp); }, hp);
}

void CharacterMotor::UpdateHPFrom(float newHP, const engine::RpcInfo& info) {
    if (SentByOwner(info, "UpdateHP")) UpdateHP(newHP);
}

void CharacterMotor::UpdateHP(float newHP) {
    if (!std::isfinite(newHP)) {
        context().log().Warn("character {}: \"UpdateHP\" with {} dropped", ViewId(), newHP);
        return;
    }
    const bool wasAlive = IsAlive();
    playerInfo.hitPoints = engine::Mathf::Clamp(newHP, 0.0f, static_cast<float>(playerInfo.max_hp));
    if (isMine()) ShowOwnHP();
    // Only the step into 0 kills: a repeated 0 must not credit the killer twice.
    if (wasAlive && playerInfo.hitPoints == 0) DeathStep();
}

void CharacterMotor::ShowOwnHP() {
    if (!isMine()) return;
    GetCharacterEvents(context()).HitPointsChanged.Raise(this, playerInfo.hitPoints);
}

// ---------------------------------------------------------------- death

void CharacterMotor::DeathStep() {
    lastKillerId = lastDamagedMeViewId;
    ++DeathsCount;
    SetColliderOn(false);
    // Seated: the owner gets out here once vehicles exist (the switcher's leave step).
    if (!isMine()) CreditKiller(lastDamagedMeViewId);
    // The chat's kill line (WriteFragMsgR) joins with the chat.
    PlayerCrashed.Raise(this);
    // The weapon set hides the current weapon here once it exists.
    isNowShooting = false;
    StartSequence(DeathSequence(life_));
    GetCharacterEvents(context()).Died.Raise(this, CharacterOfView(context(), lastDamagedMeViewId));
    SpawnGhost();
}

engine::Sequence CharacterMotor::DeathSequence(int life) {
    co_await engine::Seconds{kKillerCameraDelay};
    // A respawn that came first (a quick play-again) keeps the player's own camera.
    if (!isMine() || life != life_) co_return;
    if (engine::NetworkView* killer = FindViewById(context(), lastKillerId))
        GetCharacterEvents(context()).KillerViewBegins.Raise(this, &killer->transform());
    // Nothing offers the continue button yet: come back when it would unlock. A paused player
    // comes back when the next match starts (OutFromPauseMode).
    co_await engine::Seconds{kStandInRespawnDelay - kKillerCameraDelay};
    if (life != life_ || IsAlive() || isRespawning() || isInPauseMode) co_return;
    GetCharacterEvents(context()).KillerViewEnds.Raise(this);
    Respawn();
}

void CharacterMotor::SpawnGhost() {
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

void CharacterMotor::SetColliderOn(bool on) {
    if (engine::CharacterController* cc = characterController.get()) cc->SetEnabled(on);
}

CharacterMotor* CharacterMotor::LastKiller() const {
    return CharacterOfView(const_cast<CharacterMotor*>(this)->context(), lastKillerId);
}

// ---------------------------------------------------------------- respawn

std::vector<engine::Vector3> CharacterMotor::OthersPositions() const {
    const IMatch* match = CurrentMatch(const_cast<CharacterMotor*>(this)->context());
    return match ? match->CharacterPositionsExcept(&gameObject()) : std::vector<engine::Vector3>{};
}

void CharacterMotor::Respawn() {
    if (!isMine()) return;
    gameObject().SetActive(true);
    CallAll(*this, "RespawnRPC", [&] { RespawnRPC(); });
}

void CharacterMotor::RespawnFrom(const engine::RpcInfo& info) {
    if (SentByOwner(info, "RespawnRPC")) RespawnRPC();
}

void CharacterMotor::RespawnRPC() {
    ++life_;
    if (respawnSequence_) StopSequence(respawnSequence_);
    respawnSequence_ = StartSequence(RespawnSequence());
}

bool CharacterMotor::isRespawning() const { return respawnSequence_ && IsSequenceRunning(respawnSequence_); }

engine::Sequence CharacterMotor::RespawnSequence() {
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
    // The weapon set shows its weapon again here (OnRespawn) once it exists.
    PlayerRespawned.Raise(this);
    co_await engine::Seconds{kRespawnHealDelay};
    if (isMine()) {
        if (DamageReciver2* receiver = GetComponent<DamageReciver2>(); receiver && receiver->myTarget())
            receiver->Heal(static_cast<float>(playerInfo.max_hp));
        else
            ApplyHeal(static_cast<float>(playerInfo.max_hp));
    }
}

// ---------------------------------------------------------------- frags and experience

void CharacterMotor::IncreaseFragsCount() {
    ++FragsCount;
    GetCharacterEvents(context()).FragMade.Raise(this, myTeam);
    const int count = FragsCount;
    CallAll(*this, "UpdateFragsCountRPC", [&] { UpdateFragsCountRPC(count); }, count);
}

void CharacterMotor::ResetOnPlayAgain() {
    if (!isMine()) return;
    if (DamageReciver2* receiver = GetComponent<DamageReciver2>(); receiver && receiver->myTarget())
        receiver->Heal(static_cast<float>(playerInfo.max_hp));
    else
        ApplyHeal(static_cast<float>(playerInfo.max_hp));
    CallAll(*this, "UpdateFragsCountRPC", [&] { UpdateFragsCountRPC(0); }, 0);
}

void CharacterMotor::UpdateFragsCountFrom(int count, const engine::RpcInfo& info) {
    if (SentByOwner(info, "UpdateFragsCountRPC")) UpdateFragsCountRPC(count);
}

void CharacterMotor::UpdateFragsCountRPC(int count) { FragsCount = count < 0 ? 0 : count; }

void CharacterMotor::AddExp(int exp) {
    if (isMine()) StatisticsManager::AddExp(exp);
}

// ---------------------------------------------------------------- pause

void CharacterMotor::EnterPauseMode() {
    if (!isInCar && isMine()) {
        if (ArenaScript* arena = ArenaScript::instance())
            if (engine::Transform* hidden = arena->GetHiddedRespawnPoint()) transform().SetPosition(hidden->position());
    }
    CallAll(*this, "EnterPauseModeRPC", [&] { EnterPauseModeRPC(); });
}

void CharacterMotor::OutFromPauseMode() {
    if (!isInCar) {
        GetCharacterEvents(context()).BackFromPause.Raise(this);
        if (isMine())
            if (ArenaScript* arena = ArenaScript::instance())
                transform().SetPosition(arena->GetRandomRespawnPoint(OthersPositions()));
    }
    CallAll(*this, "OutFromPauseModeRPC", [&] { OutFromPauseModeRPC(); });
    // Dead (a death in a vehicle may leave the collider on, so the hit points decide), and not
    // already on the way back.
    if (isMine() && !IsAlive() && !isRespawning()) Respawn();
}

void CharacterMotor::EnterPauseModeFrom(const engine::RpcInfo& info) {
    if (SentByOwner(info, "EnterPauseModeRPC")) EnterPauseModeRPC();
}

void CharacterMotor::OutFromPauseModeFrom(const engine::RpcInfo& info) {
    if (SentByOwner(info, "OutFromPauseModeRPC")) OutFromPauseModeRPC();
}

// The current weapon stops shooting here once the weapon set exists.
void CharacterMotor::EnterPauseModeRPC() { isInPauseMode = true; }
void CharacterMotor::OutFromPauseModeRPC() { isInPauseMode = false; }

}  // namespace game
