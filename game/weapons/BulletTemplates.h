#pragma once
// The projectile and hit-effect templates, built from primitives: bullets are short glowing
// capsules, missiles and shells a body with fins, effects one-shot particle bursts. The thrown
// bodies (grenade, bottles, barrel bomb) come with the explosives.
namespace engine { class Context; }

namespace game {

void RegisterWeaponTemplates(engine::Context& ctx);

}  // namespace game
