#pragma once
// Small enums shared by the whole game, with their names (map names are also scene names).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

// Every character (and what is scaled with it) is built at 1 and shown at this scale.
inline constexpr float globalScaleKoeff = 0.5f;

// The layer every character's root sits on: hit by bullets and the default rays, skipped by
// the blob shadow.
inline constexpr int kPlayerLayer = 8;
inline constexpr const char* kPlayerLayerName = "Player";

// The start and menu scenes (map scenes carry their map's name).
inline constexpr const char* kLoadingSceneName = "LoadingScene";
inline constexpr const char* kMainMenuSceneName = "MainMenu";

enum class CameraMode : int { FPS = 0, TPS = 1 };

enum class GameMode : int { PvP = 0, TeamFight = 1, Sandbox = 2, ZombieSurvival = 3, BattleRoyale = 4, FunPhysics = 5 };

enum class TeamID : int { None = 0, TeamA = 1, TeamB = 2 };

enum class MapID : int {
    MilitaryBase = 0, City = 1, Airport = 2, Office = 3, Sandbox = 4, CrashedAtomicStation = 5,
    House = 6, Sandbox2 = 7, BigParking = 8, Farm = 9, ZArena1 = 10, ZombieTown2 = 11,
    Islands = 12, Port = 13, Circuit02 = 14, Empty = 15, Sandbox3 = 16, RaceTrack1 = 17,
    RaceTrack2 = 18, House004 = 19, Classroom = 20, ModernHome = 21, Space = 22, SpaceStation = 23,
    SpaceHangar = 24, PiratesIsland = 25, FunPhysicsBase = 26, Town370 = 27, KidRoom = 28, Sea1 = 29,
    Sea2 = 30, LavaTrack = 31, ZTown3 = 32, VeskoHouse = 33,
};
inline constexpr int kMapIDCount = 34;

inline constexpr std::array<std::string_view, kMapIDCount> kMapIDNames = {
    "MilitaryBase", "City", "Airport", "Office", "Sandbox", "CrashedAtomicStation",
    "House", "Sandbox2", "BigParking", "Farm", "ZArena1", "ZombieTown2",
    "Islands", "Port", "Circuit02", "Empty", "Sandbox3", "RaceTrack1",
    "RaceTrack2", "House004", "Classroom", "ModernHome", "Space", "SpaceStation",
    "SpaceHangar", "PiratesIsland", "FunPhysicsBase", "Town370", "KidRoom", "Sea1",
    "Sea2", "LavaTrack", "ZTown3", "VeskoHouse",
};

// "" for a value outside the enum (a bad byte from a room property, say).
std::string_view MapIDName(MapID id);
std::optional<MapID> MapIDFromName(std::string_view name);
std::optional<MapID> MapIDFromInt(int value);

std::string_view GameModeName(GameMode mode);
std::optional<GameMode> GameModeFromName(std::string_view name);
std::string_view TeamIDName(TeamID team);

}  // namespace game
