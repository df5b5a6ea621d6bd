#pragma once
// Starts a game straight from the command line once the menu is up: a single game offline (a
// room of one), or an online game that joins a room of the asked mode and map, or creates it.
// Headless runs, bots and tests use it in place of the menus. It stays for the whole run and
// remembers what went wrong, so a run without a player can end with the reason.
#include <optional>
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
    // Online: the room this creates fills its empty places with up to this many bots.
    int bots = 0;
    int botDifficulty = 1;  // 0 easy, 1 normal, 2 hard
};

struct QuickPlayFailure {
    enum class Kind { Network, Map };
    Kind kind = Kind::Network;
    std::string reason;  // one line for the command line, e.g. "connection lost: ..."
};

class QuickPlay : public engine::Component {
public:
    explicit QuickPlay(QuickPlayRequest request) : request_(std::move(request)) {}
    bool started() const { return started_; }
    // The first thing that kept the asked game from being played, or that ended it early.
    const std::optional<QuickPlayFailure>& failure() const { return failure_; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Begin();
    void Subscribe();
    void OnJoinFailed();
    void Fail();
    QuickPlayRequest request_;
    bool started_ = false;
    bool subscribed_ = false;
    int createRetries_ = 0;
    std::optional<QuickPlayFailure> failure_;
    engine::EventToken createFailed_, joinFailed_, connectionFailed_, lobby_;
};

}  // namespace game
