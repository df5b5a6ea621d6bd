#pragma once
// The context running on this thread, for the game's static facades (prefs, the catalog, the
// match state): each of them keeps its state in this context's static store.

namespace engine {
class Context;
}

namespace game {

// Throws std::logic_error when there is none, since every static facade of the game needs one.
engine::Context& CurrentContext();

}  // namespace game
