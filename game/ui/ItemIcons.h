#pragma once
// Pictures of the sandbox objects for the inventory's tiles. Each is drawn once from the object's
// own template (its meshes and colours, seen from the front right and a little above, lit from the
// upper left, with a dark rim so it reads on any button), then kept for the run. Drawn on the
// processor: no GPU or window needed, so headless runs and tests get the same pictures.
#include <memory>
#include <string_view>

#include "engine/render/Image.h"

namespace engine { class Context; class Texture; }

namespace game {

inline constexpr int kItemIconSize = 96;

// The picture of the template's meshes, size × size, transparent around the object; an empty
// image for an unknown template or one without meshes.
engine::Image DrawItemIcon(engine::Context& ctx, std::string_view templateName, int size = kItemIconSize);

// The icon of a template: drawn on the first ask, then the same texture every time (null when
// nothing could be drawn).
std::shared_ptr<engine::Texture> ItemIcon(engine::Context& ctx, std::string_view templateName);

}  // namespace game
