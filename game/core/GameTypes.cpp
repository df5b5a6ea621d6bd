/*
 * Converts the game's enums to and from names and stored integers. Values outside an enum give an
 * empty name, and unknown names or numbers give nullopt, so callers can check outside input
 * without exceptions.
 */
#include "game/core/GameTypes.h"

namespace game {

std::string_view MapIDName(MapID id) {
    const int v = static_cast<int>(id);
    // An enum can carry any cast integer, so the range is checked before indexing: 33 gives
    // "VeskoHouse", 34 gives "".
    return (v >= 0 && v < kMapIDCount) ? kMapIDNames[static_cast<size_t>(v)] : std::string_view{};
}

std::optional<MapID> MapIDFromName(std::string_view name) {
    // The position is the enum value, so the name table must keep the enum's order: "City" at 1
    // becomes MapID::City.
    for (size_t i = 0; i < kMapIDNames.size(); ++i)
        if (kMapIDNames[i] == name) return static_cast<MapID>(i);
    return std::nullopt;
}

std::optional<MapID> MapIDFromInt(int value) {
    if (value < 0 || value >= kMapIDCount) return std::nullopt;
    return static_cast<MapID>(value);
}

std::string_view GameModeName(GameMode mode) {
    switch (mode) {
        case GameMode::PvP: return "PvP";
        case GameMode::TeamFight: return "TeamFight";
        case GameMode::Sandbox: return "Sandbox";
        case GameMode::ZombieSurvival: return "ZombieSurvival";
        case GameMode::BattleRoyale: return "BattleRoyale";
        case GameMode::FunPhysics: return "FunPhysics";
    }
    return {};
}

std::optional<GameMode> GameModeFromName(std::string_view name) {
    // The bound assumes FunPhysics is the last mode; one added after it is not found until the
    // bound moves.
    for (int m = 0; m <= static_cast<int>(GameMode::FunPhysics); ++m)
        if (GameModeName(static_cast<GameMode>(m)) == name) return static_cast<GameMode>(m);
    return std::nullopt;
}

std::string_view TeamIDName(TeamID team) {
    switch (team) {
        case TeamID::None: return "None";
        case TeamID::TeamA: return "TeamA";
        case TeamID::TeamB: return "TeamB";
    }
    return {};
}

}  // namespace game
