#pragma once
// The spawnable sandbox objects of the inventory, built from primitives: one template per item of
// the catalog's props, buildings, pets, meme figures and food. Vehicles come with their own
// templates.
#include <string>
#include <vector>

namespace engine { class Context; }

namespace game {

// Registers every sandbox template; their views can be taken over by whoever picks them up.
void RegisterSandboxTemplates(engine::Context& ctx);
// The names registered, in the order of the catalog's lists.
std::vector<std::string> SandboxTemplateNames();

}  // namespace game
