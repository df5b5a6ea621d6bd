#pragma once
// How far a weapon wants its target: computer players choose their fighting distance by it.
// The data file names it per weapon ("range": "melee", "close", "middle", "far").
#include <optional>
#include <string_view>

namespace engine { class Context; }

namespace game {

enum class WeaponRange : int { Melee = 0, Close = 1, Middle = 2, Far = 3 };

// "melee", "close", "middle", "far"; nothing for anything else.
std::optional<WeaponRange> ParseWeaponRange(std::string_view text);
std::string_view WeaponRangeName(WeaponRange range);

// The range of the weapon with this id among the values loaded into this context
// (LoadWeaponData); Middle for an unknown id.
WeaponRange WeaponRangeOf(engine::Context& ctx, std::string_view weaponId);

}  // namespace game
