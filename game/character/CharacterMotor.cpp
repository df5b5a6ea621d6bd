#include "game/character/CharacterMotor.h"

#include <charconv>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "game/core/ArenaScript.h"
#include "game/core/GameController.h"
#include "game/core/StorageController.h"
#include "game/services/GeneralUtils.h"

namespace game {

namespace {

std::string StringAt(const net::ValueArray& data, size_t i) {
    if (i >= data.size()) return {};
    const std::string* s = data[i].Get<std::string>();
    return s ? *s : std::string();
}

}  // namespace

CharacterLoadout ReadInstantiationData(const net::ValueArray& data) {
    CharacterLoadout l;
    l.skinId = StringAt(data, 0);
    l.hatId = StringAt(data, 1);
    l.shoesId = StringAt(data, 2);
    l.eyesId = StringAt(data, 3);
    l.smileId = StringAt(data, 4);
    std::string name = StringAt(data, 5);
    if (!name.empty()) l.playerName = name;
    // The team is an int32 (an older peer might send its text); anything else, or a value outside
    // the enum, is no team.
    int64_t team = 0;
    if (data.size() > 6) {
        if (!data[6].AsInteger(team)) {
            std::string text = StringAt(data, 6);
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), team);
            if (ec != std::errc() || p != text.data() + text.size()) team = 0;
        }
    }
    l.team = (team >= 0 && team <= 2) ? static_cast<TeamID>(team) : TeamID::None;
    return l;
}

CharacterMotor::CharacterMotor() {
    RegisterRpc("EnterPauseModeRPC", &CharacterMotor::EnterPauseModeRPC);
    RegisterRpc("OutFromPauseModeRPC", &CharacterMotor::OutFromPauseModeRPC);
    RegisterRpc("UpdateFragsCountRPC", &CharacterMotor::UpdateFragsCountRPC);
    RegisterRpc("UpdStateOnNew", &CharacterMotor::UpdStateOnNew);
}

engine::NetworkView* CharacterMotor::view() const { return GetComponent<engine::NetworkView>(); }

bool CharacterMotor::isMine() const {
    const engine::NetworkView* v = view();
    return !v || v->isMine();
}

void CharacterMotor::Awake() {
    const float s = GameController::globalScaleKoeff;
    transform().SetLocalScale({s, s, s});
}

void CharacterMotor::Start() { StartSequence(StartSequenceSteps()); }

engine::Sequence CharacterMotor::StartSequenceSteps() {
    playerInfo.hitPoints = static_cast<float>(playerInfo.max_hp);
    if (isMine()) {
        if (auto* net = engine::GetNetwork(context())) net->client().SetNickname(StorageController::PlayerName());
    } else {
        isClone_ = true;
        while (!GameController::instance()) co_await engine::NextFrame{};
    }
    ApplyInstantiationData();
}

void CharacterMotor::ApplyInstantiationData() {
    const engine::NetworkView* v = view();
    loadout = ReadInstantiationData(v ? v->instantiationData() : net::ValueArray{});
    playerInfo.name = GeneralUtils::RemoveTagsAndBadWords(loadout.playerName);
    myTeam = loadout.team;
    const std::string team(TeamIDName(myTeam));
    if (isMine()) gameObject().SetName("-------OurPlayer-------" + team + "_" + playerInfo.name);
    else gameObject().SetName("Player_" + team + "__" + playerInfo.name);
    if (!isMine() && !reported_) {
        reported_ = true;
        if (GameController* gc = GameController::instance()) gc->OnOtherPlayerConnected(this);
    }
}

void CharacterMotor::Update() {
    engine::NetworkView* v = view();
    auto* net = engine::GetNetwork(context());
    if (!v || !net || !net->client().InRoom() || net->client().OfflineMode()) return;
    if (isMine()) {
        GameController* gc = GameController::instance();
        CharacterMotor* ours = gc ? gc->OurPlayer.get() : nullptr;
        // A member never keeps a second character of its own.
        if (ours && ours != this && ours->view() && ours->view()->viewID() != v->viewID()) {
            net->Destroy(&gameObject());
            return;
        }
        // Handed to us when its owner left: the master removes orphaned characters.
        if (isClone_ && net->client().IsMasterClient()) {
            net->Destroy(&gameObject());
            return;
        }
    }
    if (v->ownerActorNr() == 0) context().Destroy(&gameObject());  // no owner any more: drop our copy
}

void CharacterMotor::OnDestroy() {
    if (GameController* gc = GameController::instance()) gc->OnOtherPlayerDisconnected(this);
}

// ---------------------------------------------------------------- pause, frags, late joiners

void CharacterMotor::EnterPauseMode() {
    if (!isInCar && isMine()) {
        if (ArenaScript* arena = ArenaScript::instance())
            if (engine::Transform* hidden = arena->GetHiddedRespawnPoint()) transform().SetPosition(hidden->position());
    }
    if (auto* v = view(); v && v->viewID() != 0) v->RPC("EnterPauseModeRPC", net::RpcTarget::All);
    else EnterPauseModeRPC();
}

void CharacterMotor::OutFromPauseMode() {
    if (!isInCar && isMine()) {
        if (ArenaScript* arena = ArenaScript::instance()) transform().SetPosition(arena->GetRandomRespawnPoint());
    }
    if (auto* v = view(); v && v->viewID() != 0) v->RPC("OutFromPauseModeRPC", net::RpcTarget::All);
    else OutFromPauseModeRPC();
    if (isMine() && playerInfo.hitPoints <= 0) Respawn();
}

void CharacterMotor::Respawn() {
    // The respawn sequence joins with health and death; for now a dead character is healed.
    if (isMine()) playerInfo.hitPoints = static_cast<float>(playerInfo.max_hp);
}

void CharacterMotor::ResetOnPlayAgain() {
    if (!isMine()) return;
    playerInfo.hitPoints = static_cast<float>(playerInfo.max_hp);
    if (auto* v = view(); v && v->viewID() != 0) v->RPC("UpdateFragsCountRPC", net::RpcTarget::All, 0);
    else UpdateFragsCountRPC(0);
}

void CharacterMotor::IncreaseFragsCount() {
    ++FragsCount;
    if (GameController* gc = GameController::instance()) gc->OnMakingFrag(myTeam);
    if (auto* v = view(); v && v->viewID() != 0) v->RPC("UpdateFragsCountRPC", net::RpcTarget::All, FragsCount);
}

void CharacterMotor::OnNewPlayerJoined(engine::NetworkView* newPlayer) {
    if (!isMine() || !newPlayer) return;
    engine::NetworkView* v = view();
    if (!v || v->viewID() == 0) return;
    v->RPCToActor("UpdStateOnNew", newPlayer->ownerActorNr(), playerInfo.hitPoints, FragsCount, mySittingCarViewId,
                  false, std::string());
}

void CharacterMotor::CreditKiller(int killerViewId) {
    if (isMine()) return;  // the victim's own member does not count
    auto* net = engine::GetNetwork(context());
    engine::NetworkView* killerView = net ? net->FindView(killerViewId) : nullptr;
    CharacterMotor* killer = killerView ? killerView->GetComponent<CharacterMotor>() : nullptr;
    if (!killer) return;
    const bool counts = killer->myTeam != myTeam || killer->myTeam == TeamID::None || myTeam == TeamID::None;
    if (!counts) return;
    if (GameController* gc = GameController::instance()) gc->IncreaseThisGuyFragsCount(killerViewId);
}

void CharacterMotor::EnterPauseModeRPC() { isInPauseMode = true; }
void CharacterMotor::OutFromPauseModeRPC() { isInPauseMode = false; }
void CharacterMotor::UpdateFragsCountRPC(int count) { FragsCount = count; }

void CharacterMotor::UpdStateOnNew(float newHP, int frags, int /*myCurrentSittingCar*/, bool /*isMainDriver*/,
                                   std::string /*myGun*/) {
    playerInfo.hitPoints = newHP;
    FragsCount = frags;
}

}  // namespace game
