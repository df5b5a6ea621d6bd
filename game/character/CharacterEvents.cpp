/*
 * Fetches the single event set from the context's static storage.
 */
#include "game/character/CharacterEvents.h"

#include "engine/core/Context.h"

namespace game {

CharacterEvents& GetCharacterEvents(engine::Context& ctx) { return ctx.Static<CharacterEvents>(); }

}  // namespace game
