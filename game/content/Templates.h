#pragma once
// The game's object templates, registered by name so that networked creation can build them.
namespace engine { class Context; }

namespace game {

inline constexpr const char* kPlayerPrefab = "PlayerPrefab";

void RegisterGameTemplates(engine::Context& ctx);

}  // namespace game
