#pragma once
// Which range a weapon of the data file suits, for the brain's BotWeaponInfo.
#include "game/bots/BotBrain.h"

namespace game {

struct WeaponData;

// Swung weapons are Melee; spreads and flames Close; scoped rifles Far; the rest Middle.
WeaponRange WeaponRangeFor(const WeaponData& weapon);

}  // namespace game
