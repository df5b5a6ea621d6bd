#pragma once
// The horses: "Vehicle_horse_<coat>" per coat and "Vehicle_horse" (the first; the sandbox's "Horse"
// is a pet figure, not ridden), networked and open to any member
// that rides one (the rider's member takes it over). Built from primitives: a body with saddle,
// a neck and head that nod, a swishing tail and four legs that swing at the gallop, on the
// capsule mover; the animation (data/anim/horse.json) and its pose (horse_pose.json) move them.
#include <string>
#include <vector>

namespace engine { class Context; }

namespace game {

inline constexpr const char* kHorseCoats[] = {"bay", "white"};
inline constexpr const char* kHorseTemplate = "Vehicle_horse";
std::string HorseTemplateName(const std::string& coat);

// Registers every coat; without the animation data a horse still rides, standing still in its pose.
void RegisterHorseTemplates(engine::Context& ctx, const std::string& dataRoot);

}  // namespace game
