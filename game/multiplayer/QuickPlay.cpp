/*
 * Starts one requested game by driving the multiplayer controller, once the main menu is the
 * active scene. Offline, it creates a room for one; online, it copies the request into the
 * controller, connects, and joins at random when the lobby has been joined. Create and join
 * failures can hand over to each other under one shared retry count, and whatever cannot be
 * retried ends in Fail, which keeps the first reason. Handlers are subscribed before any room call
 * and removed on destruction.
 */
#include "game/multiplayer/QuickPlay.h"

#include "engine/core/Context.h"
#include "game/core/GameTypes.h"
#include "game/multiplayer/MultiplayerController.h"

namespace game {

namespace {
// One budget for both directions, create to join and join to create: five switches in total, and
// the sixth failure is final.
constexpr int kCreateRetries = 5;
}

void QuickPlay::Awake() { context().DontDestroyOnLoad(&gameObject()); }

// Until the menu and the controller both exist, started_ stays false and the next frame tries
// again. It is set before Begin, so the game is started once.
void QuickPlay::Update() {
    if (started_ || context().activeSceneName() != kMainMenuSceneName) return;
    if (!MultiplayerController::instance()) return;
    started_ = true;
    Begin();
}

void QuickPlay::Subscribe() {
    MultiplayerController* mc = MultiplayerController::instance();
    connectionFailed_ = mc->ConnectionFailed.Subscribe([this] { Fail(); });
    joinFailed_ = mc->NetworkJoinRoomFailed.Subscribe([this] { OnJoinFailed(); });
    // Another member created the named room first: join it instead.
    createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([this] {
        auto* m = MultiplayerController::instance();
        if (!m) return;
        // The counter comes last in the condition, so a failure of another kind uses up no retry.
        if (!request_.offline && !request_.roomName.empty() && m->lastFailure().code == net::ErrorCode::RoomNameTaken &&
            createRetries_++ < kCreateRetries) {
            m->JoinRandomRoomWithThisName(request_.roomName);
            return;
        }
        Fail();
    });
    subscribed_ = true;
}

void QuickPlay::Begin() {
    MultiplayerController* mc = MultiplayerController::instance();
    MultiplayerController::SetGameType(request_.mode);
    mc->selectedMapID = request_.map;
    mc->roomBots = request_.offline ? 0 : request_.bots;
    mc->roomBotDifficulty = request_.botDifficulty;
    // Subscribed before the calls below, so a failure raised during one of them still reaches the
    // handlers.
    Subscribe();
    if (request_.offline) {
        context().log().Info("quick play: a single game of {} on {}", GameModeName(request_.mode), MapIDName(request_.map));
        mc->SetOfflineMode(true);
        mc->CreateRoom("", 1);
        return;
    }
    context().log().Info("quick play: {} on {} at {}", GameModeName(request_.mode), MapIDName(request_.map), request_.server);
    mc->SetOfflineMode(false);
    mc->serverAddress = request_.server;
    mc->startupServerAddress = request_.server;
    mc->newGameRoomName = request_.roomName;
    mc->maxPlayersCount = request_.maxPlayers;
    lobby_ = MultiplayerController::JoinedLobby().Subscribe([this] {
        // A random join that finds nothing creates the room (the room service's own fallback).
        // Sent out by a room's master, the player stays in the menu: that is where a kick ends.
        if (auto* m = MultiplayerController::instance(); m && !m->wasKicked()) m->JoinRandomRoomWithThisMap(request_.map);
    });
    mc->ConnectToNetwork();
}

void QuickPlay::OnJoinFailed() {
    auto* m = MultiplayerController::instance();
    if (!m) return;
    // The named room went between our create and our join: make it again.
    if (!request_.offline && m->lastFailure().code == net::ErrorCode::RoomNotFound && createRetries_++ < kCreateRetries) {
        m->CreateRoomWithSelectedParams(false);
        return;
    }
    Fail();
}

void QuickPlay::Fail() {
    const MultiplayerController* m = MultiplayerController::instance();
    // Later failures are often consequences of the first, so a stored one is never overwritten.
    if (failure_ || !m) return;
    const RoomServiceFailure& f = m->lastFailure();
    // Our own disconnect is no failure.
    if (f.problem == RoomServiceProblem::None) return;
    QuickPlayFailure out;
    out.kind = f.problem == RoomServiceProblem::MapUnavailable ? QuickPlayFailure::Kind::Map : QuickPlayFailure::Kind::Network;
    out.reason = std::string(RoomServiceProblemName(f.problem));
    if (!f.detail.empty()) out.reason += ": " + f.detail;
    failure_ = std::move(out);
}

void QuickPlay::OnDestroy() {
    // The lobby event is reached through a static accessor, so it needs no controller; the other
    // three events are the controller's members and go with it.
    MultiplayerController::JoinedLobby().Unsubscribe(lobby_);
    if (!subscribed_) return;
    if (auto* m = MultiplayerController::instance()) {
        m->NetworkCreateRoomFailed.Unsubscribe(createFailed_);
        m->NetworkJoinRoomFailed.Unsubscribe(joinFailed_);
        m->ConnectionFailed.Unsubscribe(connectionFailed_);
    }
}

}  // namespace game
