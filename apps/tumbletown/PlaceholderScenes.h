#pragma once
namespace engine { class Context; }

namespace tumbletown {
// The start scene and the menu scene until the game's own screens land.
void RegisterPlaceholderScenes(engine::Context& ctx);
}
