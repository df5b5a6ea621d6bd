#pragma once
// The game's object templates, registered by name so that networked creation can build them.
#include <string>

namespace engine { class Context; }

namespace game {

inline constexpr const char* kPlayerPrefab = "PlayerPrefab";

// `dataRoot` is the game's data/ folder (for the character's animation); when empty it is looked
// for upwards from the executable.
void RegisterGameTemplates(engine::Context& ctx, const std::string& dataRoot = {});

}  // namespace game
