/*
 * Fetches the match settings from a context's static store: the thread's current context or a
 * given one.
 */
#include "game/core/MatchState.h"

#include "engine/core/Context.h"
#include "game/core/GameContext.h"

namespace game {

MatchState& CurrentMatchState() { return CurrentContext().Static<MatchState>(); }
MatchState& GetMatchState(engine::Context& ctx) { return ctx.Static<MatchState>(); }

}  // namespace game
