#pragma once
// Starts a game straight from the command line once the menu is up: a single game offline (a
// room of one), or an online game that joins a room of the asked mode and map, or creates it.
// Headless runs, bots and tests use it in place of the menus.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/core/GameTypes.h"

namespace game {

struct QuickPlayRequest {
    bool offline = true;
    std::string server;    // "host:port" when online
    GameMode mode = GameMode::Sandbox;
    MapID map = MapID::City;
    std::string roomName;  // online: the room to create when none matches ("" lets the server name it)
    int maxPlayers = 10;
};

class QuickPlay : public engine::Component {
public:
    explicit QuickPlay(QuickPlayRequest request) : request_(std::move(request)) {}
    bool started() const { return started_; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Begin();
    QuickPlayRequest request_;
    bool started_ = false;
    int createRetries_ = 0;
    engine::EventToken createFailed_, lobby_;
};

}  // namespace game
