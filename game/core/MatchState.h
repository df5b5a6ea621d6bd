#pragma once
// The match settings every part of the game reads: the current mode, the saved-map flag and the
// local player's team. The room service writes them; they live per context, not per scene.
#include "engine/core/Event.h"
#include "game/core/GameTypes.h"

namespace engine { class Context; }

namespace game {

struct MatchState {
    GameMode gameType = GameMode::PvP;
    bool isSavedGame = false;
    TeamID playerSelectedTeamID = TeamID::None;
    // Raised when a map scene's match controller goes (the room service leaves the room).
    engine::Event<> gameSceneLeft;
};

MatchState& CurrentMatchState();
MatchState& GetMatchState(engine::Context& ctx);

}  // namespace game
