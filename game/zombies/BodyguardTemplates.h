#pragma once
// The four bodyguards of the shop, built from primitives, each its own networked template named
// as the catalog names it ("Bodyguard_<shop id>"): Bruno the big one in a suit, the sergeant in
// army green with a helmet, the quick ninja in black, and the boxy robot.
namespace engine { class Context; }

namespace game {

void RegisterBodyguardTemplates(engine::Context& ctx);

}  // namespace game
