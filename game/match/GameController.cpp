/*
 * Runs a match on this member: creates the local character, lists the others, keeps team scores
 * and decides when a match or a survival ends. Awake subscribes to the character events; OnEnable
 * starts MatchStart, which leads through CompletlyConnected to StartTimeSequence. That reads the
 * room property "st", the start on the shared clock, from which each member works out the match
 * periods for itself. Until isJoinedRoom is set there, the end checks in Update do nothing.
 * Survival works by messages instead: the master announces its end and its restart by RPC. Saved
 * sandbox maps are rebuilt here too.
 */
#include "game/match/GameController.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterWeapons.h"
#include "game/arena/ArenaScript.h"
#include "game/catalog/DataModel.h"
#include "game/core/MatchState.h"
#include "game/core/Selectable.h"
#include "game/match/LineOfSight.h"
#include "game/persistence/Prefs.h"
#include "game/persistence/StorageController.h"

namespace game {

namespace {

// Lives in the context, not in the controller, so settings made before the match scene loads reach
// its Awake, and event subscriptions outlast a controller.
struct GameControllerStatics {
    engine::Ref<GameController> instance;
    GameConfigData gameConfigData;
    PlayerConfigData playerConfigData;
    engine::Event<CharacterMotor*> NewPlayerJoined;
    engine::Event<CharacterMotor*> PlayerDisconnected;
    engine::Event<> MatchFinidhed;
    engine::Event<int> SurvivalOver;
    engine::Event<double> SurvivalRestarted;
};

GameControllerStatics& S() { return CurrentContext().Static<GameControllerStatics>(); }

const net::Value* RoomProperty(engine::Context& ctx, const char* key) {
    auto* net = engine::GetNetwork(ctx);
    return net ? net->client().RoomProperty(key) : nullptr;
}

}  // namespace

GameMode GameConfigData::gameMode() const { return CurrentMatchState().gameType; }

GameController* GameController::instance() { return S().instance.get(); }
GameConfigData& GameController::gameConfigData() { return S().gameConfigData; }
PlayerConfigData& GameController::playerConfigData() { return S().playerConfigData; }
bool GameController::isMobile() { return DataModel::isAndroid() || DataModel::isIOS(); }
engine::Event<CharacterMotor*>& GameController::NewPlayerJoined() { return S().NewPlayerJoined; }
engine::Event<CharacterMotor*>& GameController::PlayerDisconnected() { return S().PlayerDisconnected; }
engine::Event<>& GameController::MatchFinidhed() { return S().MatchFinidhed; }
engine::Event<int>& GameController::SurvivalOver() { return S().SurvivalOver; }
engine::Event<double>& GameController::SurvivalRestarted() { return S().SurvivalRestarted; }

GameController::GameController() {
    RegisterRpc(kSyncTeamScore, &GameController::SyncTeamScore);
    RegisterRpc(kSurvivalOverR, &GameController::SurvivalOverR);
    RegisterRpc(kSurvivalRestartAskR, &GameController::SurvivalRestartAskR);
    RegisterRpc(kSurvivalRestartR, &GameController::SurvivalRestartR);
}

engine::NetworkView* GameController::view() const { return GetComponent<engine::NetworkView>(); }

// Gives 0 without a network. CompletlyConnected waits for at least 1.0, so the match start then
// goes no further than that wait and no character is created.
double GameController::SharedClock() const {
    auto* net = engine::GetNetwork(context());
    return net ? net->ServerTime() : 0.0;
}

// ---------------------------------------------------------------- lifecycle

void GameController::Awake() {
    S().instance = this;
    SetCurrentMatch(context(), this);
    CharacterEvents& events = GetCharacterEvents(context());
    // Only the context's current controller keeps the books (a scene change may overlap two).
    joinedToken_ = events.OtherPlayerConnected.Subscribe([this](CharacterMotor* m) {
        if (instance() == this) OnOtherPlayerConnected(m);
    });
    leavingToken_ = events.Leaving.Subscribe([this](CharacterMotor* m) {
        if (instance() == this) OnOtherPlayerDisconnected(m);
    });
    killToken_ = events.KillCredited.Subscribe([this](int killerViewId) {
        if (instance() == this) IncreaseThisGuyFragsCount(killerViewId);
    });
    fragToken_ = events.FragMade.Subscribe([this](CharacterMotor* maker, TeamID team) {
        if (instance() != this) return;
        // The player's own frags add up across games for the highscores screen; bots' do not.
        if (maker && maker == OurPlayer.get()) StorageController::AddFrag();
        OnMakingFrag(team);
    });
    auto& config = gameConfigData();
    if (config.savedGame.items) {
        StartSequence(RebuildSavedMap(*config.savedGame.items));
    } else if (CurrentMatchState().isSavedGame) {
        DeactivateSceneSpawnables();  // the creator's rebuild brings the saved ones
    }
}

void GameController::OnEnable() {
    if (matchStartBegun_) return;
    matchStartBegun_ = true;
    StartSequence(MatchStart());
}

void GameController::Update() {
    const double now = SharedClock();
    CheckMatchEndTime(now);
    CheckSurvivalEnd(now);
}

// After every character has moved this frame.
void GameController::LateUpdate() {
    MarkCharactersInSight(*this);
    TrackWalking();
}

void GameController::TrackWalking() {
    // No one walks this far in a frame: a step beyond it is a respawn or a teleport, not a walk.
    constexpr float kMaxStep = 3.0f;
    std::erase_if(walks_, [](const Walk& w) { return !w.who; });
    const double now = SharedClock();
    auto track = [&](CharacterMotor* m) {
        if (!m) return;
        auto it = std::find_if(walks_.begin(), walks_.end(), [&](const Walk& w) { return w.who.get() == m; });
        const engine::Vector3 pos = m->transform().position();
        const bool alive = m->IsAlive();
        if (it == walks_.end()) {
            // A character's first frame only sets the starting values. aliveAt is the current time
            // even if it is dead, so its dead time counts from when it was first seen.
            walks_.push_back({engine::Ref<CharacterMotor>(m), pos, alive, 0, now});
            return;
        }
        if (alive) it->aliveAt = now;
        // Height is left out, so jumps and falls add nothing: a step of 0.3 by x and 0.4 by z adds
        // 0.5 however far the character fell.
        const engine::Vector3 step{pos.x - it->last.x, 0, pos.z - it->last.z};
        const float d = step.magnitude();
        // Both ends of the step must be alive, which leaves out the move to a respawn point
        // however short it is. After a position whose x or z is not finite, the next d is not
        // finite either, and the comparison drops that step too.
        if (alive && it->wasAlive && engine::Finite(pos) && d <= kMaxStep) it->total += d;
        it->last = pos;
        it->wasAlive = alive;
    };
    track(OurPlayer.get());
    for (const auto& other : OtherPlayers) track(other.get());
}

// The pointer goes into walks_ and holds only until TrackWalking next adds or erases an entry.
const GameController::Walk* GameController::WalkOf(const CharacterMotor* m) const {
    for (const Walk& w : walks_)
        if (w.who.get() == m) return &w;
    return nullptr;
}

void GameController::OnDestroy() {
    auto& s = S();
    // The saved map is used up with this controller, so the next match does not rebuild it unless
    // the items are set again.
    s.gameConfigData.savedGame.items.reset();
    // In an overlap of two scenes the newer controller may already be registered, and clearing
    // without the test would remove it.
    if (s.instance.get() == this) s.instance.Reset();
    ClearCurrentMatch(context(), this);
    CharacterEvents& events = GetCharacterEvents(context());
    // The handlers hold a pointer to this controller, so a subscription left behind would call
    // into a destroyed object.
    events.OtherPlayerConnected.Unsubscribe(joinedToken_);
    events.Leaving.Unsubscribe(leavingToken_);
    events.KillCredited.Unsubscribe(killToken_);
    events.FragMade.Unsubscribe(fragToken_);
    // The room service leaves the room; its left-room notification finds no controller.
    GetMatchState(context()).gameSceneLeft.Raise();
}

// ---------------------------------------------------------------- match start

engine::Sequence GameController::MatchStart() {
    teamScores = {};
    PlayerConfigData& p = playerConfigData();
    // CreateLocalPlayer later sends the look from playerConfigData, so the stored choices have to
    // be copied before the character is made.
    p.SelectedSkinIndex = StorageController::SelectedSkin();
    p.SelectedGunID = StorageController::SelectedGun();
    p.HatId = StorageController::SelectedHat();
    p.ShoesIndex = StorageController::SelectedShoes();
    p.ArmorIndex = StorageController::SelectedArmor();
    p.SelectedEyesID = StorageController::SelectedEyes();
    p.SelectedSmileID = StorageController::SelectedSmile();
    co_await engine::NextFrame{};
    if (gameConfigData().gameMode() == GameMode::TeamFight) {
        if (window) window->ShowTeamJoiningPanel();
        co_return;  // the team choice comes back through OnCompletlyConnected
    }
    OnCompletlyConnected();
}

void GameController::OnCompletlyConnected() {
    // Refuses a second run while one is waiting. Once that has ended a new call is accepted; with
    // OurPlayer still there it creates nothing and only reads the start time again.
    if (completlyConnectedRunning_) return;
    StartSequence(CompletlyConnected());
}

engine::Sequence GameController::CompletlyConnected() {
    completlyConnectedRunning_ = true;
    while (SharedClock() < 1.0) co_await engine::NextFrame{};
    if (!OurPlayer) {
        CreateLocalPlayer();
        if (window) window->HideConnectionPanel();
    }
    co_await engine::NextFrame{};
    completlyConnectedRunning_ = false;
    StartSequence(StartTimeSequence());
}

void GameController::CreateLocalPlayer() {
    auto* net = engine::GetNetwork(context());
    if (!net) return;
    net::Client& client = net->client();
    // Back in the room after a dropped link: the room kept our character, and it came back
    // ours; play on with it instead of making a second one.
    if (!client.OfflineMode() && client.LocalActor() != 0) {
        for (CharacterMotor* motor : context().FindObjectsOfType<CharacterMotor>()) {
            const auto* v = motor->GetComponent<engine::NetworkView>();
            const bool listed = std::any_of(OtherPlayers.begin(), OtherPlayers.end(),
                                            [&](const engine::Ref<CharacterMotor>& r) { return r.get() == motor; });
            // The character kept by the room is found by elimination: not part of the scene, not
            // in OtherPlayers, not a bot, and owned by this very actor number.
            if (!v || v->isSceneView() || listed || motor->isBot() || !motor->isLocalPlayer() ||
                v->ownerActorNr() != client.LocalActor())
                continue;
            context().log().Info("match: playing on with our character {} kept by the room", v->viewID());
            OurPlayer = motor;
            motor->gameObject().SetName("OUR_PLAYER");
            return;
        }
    }
    // A member never keeps a second character of its own (a stale copy from a reconnect).
    for (auto& other : OtherPlayers) {
        CharacterMotor* motor = other.get();
        if (!motor) continue;
        auto* v = motor->GetComponent<engine::NetworkView>();
        if (!v) continue;
        // The owner is compared by user id, not by actor number, and the copy must also be ours to
        // destroy. Bots run under the same user and are spared; an owner that is not found gives
        // null, and its character is left alone.
        const net::ActorInfo* owner = client.FindActor(v->ownerActorNr());
        if (owner && owner->userId == client.UserId() && v->isMine() && !motor->isBot()) net->Destroy(&motor->gameObject());
    }
    ArenaScript* arena = ArenaScript::instance();
    engine::Vector3 spawn = arena ? arena->GetRandomRespawnPoint(CharacterPositions()) : engine::Vector3::zero();
    const TeamID team = gameConfigData().gameMode() == GameMode::TeamFight ? GetMatchState(context()).playerSelectedTeamID
                                                                            : TeamID::None;
    const PlayerConfigData& p = playerConfigData();
    // The reader of these values finds them by position alone, so the order here must stay in step
    // with the code that unpacks them.
    net::ValueArray data = {
        net::Value(p.SelectedSkinIndex), net::Value(p.HatId),          net::Value(p.ShoesIndex),
        net::Value(p.SelectedEyesID),    net::Value(p.SelectedSmileID), net::Value(StorageController::PlayerName()),
        net::Value(static_cast<int32_t>(team)),
    };
    engine::GameObject* player =
        net->Instantiate("PlayerPrefab", spawn, engine::Quaternion::identity(), 0, std::move(data));
    // OurPlayer stays null after a failure while the start sequence goes on, so the methods here
    // test it before use.
    if (!player) {
        context().log().Error("match: the local character could not be created");
        return;
    }
    OurPlayer = player->GetComponent<CharacterMotor>();
    player->SetName("OUR_PLAYER");
}

engine::Sequence GameController::StartTimeSequence() {
    int counter = kClockWaitFrames;
    while (SharedClock() < 0.0001 && counter > 0) {
        --counter;
        co_await engine::NextFrame{};
    }
    auto* net = engine::GetNetwork(context());
    if (net && !RoomProperty(context(), "st")) {
        // Only the first writer wins: the server checks that "st" is still absent.
        net::PropertyUpdate update;
        update.set = {{"st", net::Value(SharedClock())}};
        update.expectAbsent = {"st"};
        net->client().SetRoomProperties(update);
    }
    // Reads the property back even when this member has just sent one: if two send at once, say
    // 10.2 and 10.3, one is accepted and both members count from that one.
    const net::Value* st = nullptr;
    while (!(st = RoomProperty(context(), "st"))) co_await engine::NextFrame{};
    double start = 0;
    if (!st->AsNumber(start)) {
        context().log().Warn("match: room property \"st\" is not a number; using the local clock");
        start = SharedClock();
    }
    gameStartTime = start;
    // Opens the end checks in Update, which need gameStartTime to be in place.
    isJoinedRoom = true;
}

// ---------------------------------------------------------------- periods

void GameController::CheckMatchEndTime(double sharedClock) {
    const GameMode mode = gameConfigData().gameMode();
    if (mode == GameMode::ZombieSurvival || !isJoinedRoom) return;
    const double duration = gameConfigData().levelDuration;
    // With a duration of 300 and 650 elapsed, trunc(2.17) gives matchIndex 2, and 300 - (650 -
    // 600) leaves 250 seconds.
    const double elapsed = sharedClock - gameStartTime;
    const double periods = std::trunc(elapsed / duration);
    // Out of range (a clock gone wild) reads as the smallest index, as a float-to-int cast does.
    matchIndex = (std::isfinite(periods) && periods >= INT_MIN && periods <= INT_MAX) ? static_cast<int>(periods) : INT_MIN;
    // A negative prevMatchIndex means no period seen yet: a member joining in period 2 takes 2 as
    // its base and does not finish a match it never played. An index of INT_MIN taken as the base
    // is replaced at the next check in the same way.
    if (prevMatchIndex < 0) prevMatchIndex = matchIndex;
    TimeUntilTheEndOfLevel = duration - (static_cast<double>(static_cast<float>(elapsed)) - duration * matchIndex);
    // A jump of several periods (after a suspend) ends one match and picks up the new period.
    if (matchIndex > prevMatchIndex) {
        prevMatchIndex = matchIndex;
        // Sandbox and fun physics roll over into the next period without an end: only the
        // countdown starts again.
        if (mode != GameMode::Sandbox && mode != GameMode::FunPhysics) {
            MatchFinidhed().Raise();
            StartSequence(MatchEnd());
            if (window) window->OnMatchFinished();
            if (CharacterMotor* me = OurPlayer.get()) me->EnterPauseMode();
        }
    }
    // A clock far ahead leaves matchIndex at INT_MIN, the formula then gives a huge negative time,
    // and 0 is kept instead.
    if (TimeUntilTheEndOfLevel < 0) TimeUntilTheEndOfLevel = 0;
}

engine::Sequence GameController::MatchEnd() {
    // The scores stand for kMatchEndDelay seconds after the end. Who is master is asked after the
    // wait, so a member who took over in the meantime sends the reset, and one sender is enough to
    // clear it for everybody.
    co_await engine::Seconds{static_cast<float>(kMatchEndDelay)};
    auto* net = engine::GetNetwork(context());
    if (gameConfigData().gameMode() == GameMode::TeamFight && net && net->client().IsMasterClient()) {
        if (auto* v = view()) v->RPC(kSyncTeamScore, net::RpcTarget::All, 0, 0);
    }
}

// Undoes the pause that CheckMatchEndTime put on the local character, then resets it for the new
// period.
void GameController::OnClickPlayAgain() {
    if (window) window->ShowMainControlsAfterMatch();
    if (CharacterMotor* me = OurPlayer.get()) {
        me->OutFromPauseMode();
        me->ResetOnPlayAgain();
    }
}

// ---------------------------------------------------------------- zombie survival

bool GameController::IsMaster() const {
    auto* net = engine::GetNetwork(const_cast<GameController*>(this)->context());
    return net && net->client().IsMasterClient();
}

// The local character and whatever else in OtherPlayers this member runs, such as its bots.
// OurPlayer is skipped in the loop so that it cannot come twice and be paused twice.
std::vector<CharacterMotor*> GameController::OwnCharacters() const {
    std::vector<CharacterMotor*> own;
    if (CharacterMotor* me = OurPlayer.get()) own.push_back(me);
    for (const auto& other : OtherPlayers)
        if (CharacterMotor* m = other.get(); m && m != OurPlayer.get() && m->isMine()) own.push_back(m);
    return own;
}

void GameController::CheckSurvivalEnd(double sharedClock) {
    if (gameConfigData().gameMode() != GameMode::ZombieSurvival || !isJoinedRoom || survivalOver || !IsMaster()) return;
    // Counted so that an empty list is not taken for a room where everybody is down; before the
    // first character appears there is nothing to end.
    int characters = 0;
    auto up = [&](const CharacterMotor* m) {
        if (!m) return false;
        ++characters;
        return m->IsAlive();
    };
    bool anyUp = up(OurPlayer.get());
    for (const auto& other : OtherPlayers)
        if (other.get() != OurPlayer.get() && up(other.get())) anyUp = true;
    // Only a room that stood since the start can fall: right after play again the characters
    // are still down on their way back.
    if (anyUp) survivalStood_ = true;
    if (anyUp || characters == 0 || !survivalStood_) return;
    const double held = sharedClock - gameStartTime;
    // The score is the whole seconds held: 125.7 gives 125. A negative or non-finite time gives 0,
    // and the cap of 1e9 keeps the cast inside the range of int.
    const int score = std::isfinite(held) && held > 0 ? static_cast<int>(std::min(held, 1e9)) : 0;
    engine::NetworkView* v = view();
    // Without a usable view, or if the call fails, the handler is run here directly. It refuses
    // senders that are not the master, so the info built for it has to say that this one is.
    if (!(v && v->viewID() != 0 && v->RPC(kSurvivalOverR, net::RpcTarget::All, score))) {
        engine::RpcInfo self;
        self.senderIsMaster = true;
        SurvivalOverR(score, self);
    }
}

void GameController::SurvivalOverR(int score, const engine::RpcInfo& info) {
    // The first announcement counts and repeats are ignored until a restart clears survivalOver,
    // so one survival is not counted twice.
    if (!info.senderIsMaster || survivalOver || gameConfigData().gameMode() != GameMode::ZombieSurvival) return;
    survivalOver = true;
    ++survivalEnds;
    lastSurvivalScore = std::max(0, score);
    // Everybody of this member waits out of the way until the fresh survival.
    for (CharacterMotor* m : OwnCharacters()) m->EnterPauseMode();
    SurvivalOver().Raise(std::max(0, score));
}

void GameController::AskSurvivalRestart() {
    // The master restarts at once and others ask it. In both cases the change arrives through
    // SurvivalRestartR, so a member that asks does not clear survivalOver by itself beforehand.
    if (!survivalOver) return;
    if (IsMaster()) {
        RestartSurvival();
        return;
    }
    auto* net = engine::GetNetwork(context());
    if (engine::NetworkView* v = view(); v && net) v->RPCToActor(kSurvivalRestartAskR, net->client().MasterClient());
}

void GameController::SurvivalRestartAskR(const engine::RpcInfo&) {
    // Several members may ask. Once the restart has cleared survivalOver, further requests do
    // nothing, and a member that is no longer master ignores them.
    if (IsMaster() && survivalOver) RestartSurvival();
}

void GameController::RestartSurvival() {
    const double start = SharedClock();
    // A member who joins from now on counts from the fresh start.
    if (auto* net = engine::GetNetwork(context())) {
        net::PropertyUpdate update;
        // Unlike in StartTimeSequence there is no expectAbsent: the old start is present and has
        // to be replaced.
        update.set = {{"st", net::Value(start)}};
        net->client().SetRoomProperties(update);
    }
    engine::NetworkView* v = view();
    if (!(v && v->viewID() != 0 && v->RPC(kSurvivalRestartR, net::RpcTarget::All, start))) {
        engine::RpcInfo self;
        self.senderIsMaster = true;
        SurvivalRestartR(start, self);
    }
}

void GameController::SurvivalRestartR(double start, const engine::RpcInfo& info) {
    if (!info.senderIsMaster || !survivalOver || !std::isfinite(start)) return;
    survivalOver = false;
    // Cleared before the characters return: they are still down, and with the flag left on, the
    // next check could end the fresh survival at once.
    survivalStood_ = false;
    gameStartTime = start;
    SurvivalRestarted().Raise(start);
    // Back at a respawn point, alive: the fresh survival starts for everybody at once.
    for (CharacterMotor* m : OwnCharacters()) m->OutFromPauseMode();
}

// ---------------------------------------------------------------- players, frags, scores

void GameController::OnOtherPlayerConnected(CharacterMotor* otherPlayer) {
    if (!otherPlayer) return;
    // Listed first, even when our own character is missing, because OtherPlayers is what the
    // scores, the spawn choice and the survival check go through.
    OtherPlayers.emplace_back(otherPlayer);
    CharacterMotor* me = OurPlayer.get();
    if (!me) return;  // created before our own character: only listed
    auto* otherView = otherPlayer->GetComponent<engine::NetworkView>();
    if (otherPlayer->isMine()) {
        NewPlayerJoined().Raise(otherPlayer);  // one of our own bots: nothing to tell ourselves
        return;
    }
    me->OnNewPlayerJoined(otherView);
    // The bots this member runs tell the newcomer their state as its own character does.
    for (const auto& other : OtherPlayers)
        if (CharacterMotor* bot = other.get(); bot && bot != otherPlayer && bot->isBot() && bot->isMine())
            bot->OnNewPlayerJoined(otherView);
    NewPlayerJoined().Raise(otherPlayer);
    auto* net = engine::GetNetwork(context());
    // The master alone sends the score, and to the newcomer alone; without this it would wait for
    // the next frag to learn a standing of 3 to 2.
    if (net && net->client().IsMasterClient() && otherView) {
        if (auto* v = view())
            v->RPCToActor(kSyncTeamScore, otherView->ownerActorNr(), teamScores.TeamAScore, teamScores.TeamBScore);
    }
}

void GameController::OnOtherPlayerDisconnected(CharacterMotor* otherPlayer) {
    // Raised before the removal, so listeners still find the leaver in OtherPlayers. The erase
    // also drops entries whose character is already gone.
    PlayerDisconnected().Raise(otherPlayer);
    std::erase_if(OtherPlayers, [&](const engine::Ref<CharacterMotor>& r) { return r.get() == otherPlayer || !r; });
}

std::vector<engine::Vector3> GameController::CharacterPositions(const CharacterMotor* except) const {
    std::vector<engine::Vector3> out;
    auto add = [&](CharacterMotor* m) {
        if (m && m != except) out.push_back(m->transform().position());
    };
    add(OurPlayer.get());
    for (const auto& other : OtherPlayers) add(other.get());
    return out;
}

engine::GameObject* GameController::LocalCharacterObject() const {
    CharacterMotor* me = OurPlayer.get();
    return me ? &me->gameObject() : nullptr;
}

std::vector<engine::Vector3> GameController::CharacterPositionsExcept(const engine::GameObject* except) const {
    return CharacterPositions(except ? except->GetComponent<CharacterMotor>() : nullptr);
}

// A member counts frags only for the characters it runs, found by view id. An id that matches none
// of them is ignored here, since the killer's own member does the counting.
void GameController::IncreaseThisGuyFragsCount(int himViewId) {
    if (CharacterMotor* me = OurPlayer.get()) {
        auto* v = me->GetComponent<engine::NetworkView>();
        if (v && v->viewID() == himViewId) {
            me->IncreaseFragsCount();
            return;
        }
    }
    // A bot this member runs counts its own frags here, as a person's member does.
    for (const auto& other : OtherPlayers) {
        CharacterMotor* bot = other.get();
        if (bot && bot->isBot() && bot->isMine() && bot->ViewId() == himViewId) {
            bot->IncreaseFragsCount();
            return;
        }
    }
}

std::vector<CharacterScore> GameController::Scores() const {
    std::vector<CharacterScore> out;
    auto add = [&](const CharacterMotor* m) {
        if (!m) return;
        const CharacterHealth* h = m->health.get();
        const Walk* w = WalkOf(m);
        const bool alive = m->IsAlive();
        // Seconds since TrackWalking last saw it alive: last alive at 40 and now 43.5 gives 3.5.
        // Living characters and those not tracked yet get 0, as does a clock that stepped back.
        const float deadFor = alive || !w ? 0.0f : static_cast<float>(std::max(0.0, SharedClock() - w->aliveAt));
        const CharacterWeapons* gun = m->Weapons();
        // Filled by position, so the order must follow the fields of CharacterScore. A character
        // without health or weapons gets zeros or an empty gun id.
        out.push_back({m->playerInfo.name, m->isBot(), m->myTeam, h ? h->FragsCount : 0, h ? h->DeathsCount : 0,
                       h ? h->DeathsByCharacters : 0, w ? w->total : 0.0f, alive, deadFor,
                       gun ? gun->CurrentGunId() : std::string(), m->transform().position()});
    };
    add(OurPlayer.get());
    for (const auto& other : OtherPlayers) add(other.get());
    return out;
}

// Raises the local count and sends both totals, not the increase: at 3 to 2 a frag for team B
// sends 3 and 3, and receivers overwrite their own numbers. A frag without a team changes nothing
// but is still sent.
void GameController::OnMakingFrag(TeamID teamMaked) {
    if (teamMaked == TeamID::TeamB) ++teamScores.TeamBScore;
    else if (teamMaked == TeamID::TeamA) ++teamScores.TeamAScore;
    if (auto* v = view()) v->RPC(kSyncTeamScore, net::RpcTarget::All, teamScores.TeamAScore, teamScores.TeamBScore);
}

void GameController::SyncTeamScore(int teamAScore, int teamBscore) {
    teamScores.TeamAScore = teamAScore;
    teamScores.TeamBScore = teamBscore;
    if (window) window->RefreshFrags();
}

void GameController::GoToMainMenu() {
    // Leaving the room while the menu loads asks again: one load is enough.
    engine::Context& ctx = context();
    if (ctx.activeSceneName() != "MainMenu" && ctx.pendingSceneName() != "MainMenu") ctx.LoadScene("MainMenu");
}

bool GameController::IsTeamMate(TeamID teamId) const {
    const CharacterMotor* me = OurPlayer.get();
    // The local character is created with TeamID::None outside team fights, and without the test
    // for it everybody else with no team would count as a mate.
    return me && teamId != TeamID::None && teamId == me->myTeam;
}

engine::Color GameController::GetTeamColor(TeamID teamId) const {
    switch (gameConfigData().gameMode()) {
        case GameMode::Sandbox:
        case GameMode::ZombieSurvival: return {1, 1, 1, 1};
        case GameMode::PvP:
        case GameMode::BattleRoyale: return {1, 0, 0, 1};
        case GameMode::TeamFight: {
            if (teamId == TeamID::None) return {1, 0, 1, 1};
            const DataModel* dm = DataModel::instance();
            // Without a data model blue and red stand in. A player on team B sees team B in colour
            // a and team A in colour b.
            const engine::Color a = dm ? dm->teamA_Color : engine::Color(0, 0, 1, 1);
            const engine::Color b = dm ? dm->teamB_Color : engine::Color(1, 0, 0, 1);
            // On every member the A colour marks the local player's own team.
            return teamId == GetMatchState(context()).playerSelectedTeamID ? a : b;
        }
        default: return {0, 1, 0, 1};
    }
}

// ---------------------------------------------------------------- saved maps

void GameController::DeactivateSceneSpawnables() {
    // ISelectable is not itself a component type, so the cast across finds the component and with
    // it the game object. The objects are switched off, not destroyed.
    for (ISelectable* s : context().FindObjectsOfType<ISelectable>())
        if (auto* c = dynamic_cast<engine::Component*>(s)) c->gameObject().SetActive(false);
}

bool GameController::IsSpawnableTemplate(std::string_view templateName) {
    const DataModel* dm = DataModel::instance();
    if (!dm || templateName.empty()) return false;
    for (const InventoryCategory& cat : dm->InventoryCategories)
        for (const InventoryItemInfo& info : cat.items)
            if (info.objectName == templateName) return true;
    return false;
}

// Takes the list by value: the copy stays with the sequence across its waits, whatever happens to
// the shared list meanwhile.
engine::Sequence GameController::RebuildSavedMap(std::vector<SavedGameItem> items) {
    DeactivateSceneSpawnables();
    co_await engine::Seconds{static_cast<float>(kSavedMapRebuildDelay)};
    auto* net = engine::GetNetwork(context());
    if (!net) co_return;
    // References, not raw pointers: an object may be destroyed during the frame's wait below, and
    // its reference then gives null.
    std::vector<engine::Ref<engine::GameObject>> made;
    for (const SavedGameItem& item : items) {
        // Only names of our template registry are ever built; others are skipped quietly.
        if (!IsSpawnableTemplate(item.templateName) || !context().HasTemplate(item.templateName)) continue;
        // A position or rotation that is not finite would be passed on to the new object, so the
        // item is skipped and the rest are still built.
        if (!engine::Finite(item.position) || !engine::Finite(item.rotation)) continue;
        engine::GameObject* go = net->Instantiate(item.templateName, item.position, engine::Quaternion::Euler(item.rotation));
        // Held still until everybody is out of the way: a character already standing where an
        // object was saved would shove it (a respawn point under a saved ramp or car).
        if (ISelectable* s = go ? go->GetComponent<ISelectable>() : nullptr) {
            s->Select(0);
            made.emplace_back(go);
        }
    }
    co_await engine::NextFrame{};  // in the physics world where they were saved
    MoveOwnCharactersOutOfSandboxObjects();
    // Where it was saved, as a let-go object stays: still until something pushes it.
    for (const auto& ref : made)
        if (engine::GameObject* go = ref.get())
            if (ISelectable* s = go->GetComponent<ISelectable>()) s->Deselect(0);
}

namespace {

// Whether a character standing at `feet` would be inside a sandbox object.
bool InsideSandboxObject(engine::PhysicsWorld& physics, engine::Vector3 feet, const engine::GameObject* self) {
    // The box reaches from 0.05 to 1.75 above the feet (centre 0.9, half height 0.85) and is 0.8
    // wide. The gap at the bottom keeps the ground or an object stood upon from counting as being
    // inside it.
    constexpr engine::Vector3 kHalf{0.4f, 0.85f, 0.4f};
    for (engine::Collider* c : physics.OverlapBox(feet + engine::Vector3{0, kHalf.y + 0.05f, 0}, kHalf)) {
        if (!c || c->isTrigger()) continue;
        const engine::GameObject& go = c->gameObject();
        if (self && (&go == self || go.transform().IsChildOf(self->transform()))) continue;
        // Looked up through the parents, since the collider may sit on a part of the sandbox
        // object.
        if (go.GetComponentInParent<ISelectable>()) return true;
    }
    return false;
}

}  // namespace

void GameController::MoveOwnCharactersOutOfSandboxObjects() {
    engine::PhysicsWorld* physics = engine::FindPhysics(context());
    ArenaScript* arena = ArenaScript::instance();
    if (!physics || !arena) return;
    for (CharacterMotor* m : OwnCharacters()) {
        if (m->isInCar || !InsideSandboxObject(*physics, m->transform().position(), &m->gameObject())) continue;
        // Gathered anew for each character, and without a self, as a respawn point has no
        // character to leave out. One of the free points is drawn at random, so two characters may
        // get the same one.
        std::vector<engine::Transform*> free;
        for (const auto& ref : arena->RespawnPoints)
            if (engine::Transform* p = ref.get(); p && !InsideSandboxObject(*physics, p->position(), nullptr)) free.push_back(p);
        if (free.empty()) continue;  // the map is built over: stay, the objects will make room
        engine::Transform* to = free[static_cast<size_t>(context().random().Range(0, static_cast<int>(free.size())))];
        m->transform().SetPosition(to->position());
    }
}

}  // namespace game
