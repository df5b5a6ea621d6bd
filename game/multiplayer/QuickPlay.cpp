#include "game/multiplayer/QuickPlay.h"

#include "engine/core/Context.h"
#include "game/core/StartupScenes.h"
#include "game/multiplayer/MultiplayerController.h"

namespace game {

void QuickPlay::Awake() { context().DontDestroyOnLoad(&gameObject()); }

void QuickPlay::Update() {
    if (started_ || context().activeSceneName() != kMainMenuSceneName) return;
    if (!MultiplayerController::instance()) return;
    started_ = true;
    Begin();
}

void QuickPlay::Begin() {
    MultiplayerController* mc = MultiplayerController::instance();
    MultiplayerController::SetGameType(request_.mode);
    mc->selectedMapID = request_.map;
    if (request_.offline) {
        context().log().Info("quick play: a single game of {} on {}", GameModeName(request_.mode), MapIDName(request_.map));
        mc->SetOfflineMode(true);
        mc->CreateRoom("", 1);
        return;
    }
    context().log().Info("quick play: {} on {} at {}", GameModeName(request_.mode), MapIDName(request_.map), request_.server);
    mc->SetOfflineMode(false);
    mc->serverAddress = request_.server;
    mc->newGameRoomName = request_.roomName;
    mc->maxPlayersCount = request_.maxPlayers;
    lobby_ = MultiplayerController::JoinedLobby().Subscribe([this] {
        // A random join that finds nothing creates the room (the room service's own fallback).
        if (auto* m = MultiplayerController::instance()) m->JoinRandomRoomWithThisMap(request_.map);
    });
    // Another member created the named room first: join it instead.
    createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([this] {
        auto* m = MultiplayerController::instance();
        if (m && !request_.roomName.empty() && createRetries_++ < 5) m->JoinRandomRoomWithThisName(request_.roomName);
    });
    mc->ConnectToNetwork();
}

void QuickPlay::OnDestroy() {
    MultiplayerController::JoinedLobby().Unsubscribe(lobby_);
    if (auto* m = MultiplayerController::instance()) m->NetworkCreateRoomFailed.Unsubscribe(createFailed_);
}

}  // namespace game
