/*
 * Gives static game code this thread's context, throwing at once instead of handing back null.
 */
#include "game/core/GameContext.h"

#include <stdexcept>

#include "engine/core/Context.h"

namespace game {

engine::Context& CurrentContext() {
    engine::Context* ctx = engine::Context::Current();
    if (!ctx) throw std::logic_error("game code ran outside a running Context (no Context::Scope)");
    return *ctx;
}

}  // namespace game
