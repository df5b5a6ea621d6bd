#pragma once
// A computer player's decisions, apart from the world: each frame the controller gathers what the
// bot can know (BotSenses), the brain answers with the inputs a player's controls would give
// (BotCommand), and the controller feeds them to the character. The brain never touches the
// scene, so it is tested on its own and is deterministic for a seed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "game/core/GameTypes.h"

namespace engine { class NavMesh; }

namespace game {

enum class BotDifficulty : int { Easy = 0, Normal = 1, Hard = 2 };

// "easy", "normal", "hard"; nothing for anything else.
std::optional<BotDifficulty> ParseBotDifficulty(std::string_view text);
std::string_view BotDifficultyName(BotDifficulty difficulty);

// How far a weapon wants its target, by the weapon's kind.
enum class WeaponRange : int { Melee = 0, Close = 1, Middle = 2, Far = 3 };

// Another character as the bot perceives it (team mates are never listed).
struct BotEnemy {
    int viewId = 0;
    engine::Vector3 position;  // feet
    engine::Vector3 aimPoint;  // where to aim on the body
    float hp = 0;
    bool visible = false;      // line of sight from the bot's eyes this frame
};

struct BotWeaponInfo {
    std::string id;
    WeaponRange range = WeaponRange::Middle;
    int ammo = 0;      // in the magazine
    int reserve = 0;
};

struct BotSenses {
    float dt = 0;
    double time = 0;            // the shared clock
    engine::Vector3 position;   // feet
    engine::Vector3 eyes;
    float yaw = 0;              // degrees, 0 = +z, clockwise seen from above
    bool grounded = true;
    bool alive = true;
    float hp = 0, maxHp = 1;
    bool tookDamage = false;    // hit points went down since the last frame
    std::string currentWeapon;
    bool reloading = false;
    std::vector<BotWeaponInfo> weapons;  // the ones it holds
    std::vector<BotEnemy> enemies;
    std::vector<engine::Vector3> healthPickups, ammoPickups, weaponPickups;
};

// What the controls of a player would give this frame.
struct BotCommand {
    engine::Vector3 moveDirection;        // world, horizontal, length 0..1
    std::optional<engine::Vector3> aimPoint;  // where to look and shoot
    bool jump = false;
    bool shoot = false;                   // held: true starts, false stops
    std::optional<std::string> selectWeapon;
    bool throwGrenade = false;
    bool jetpack = false;                 // held
};

class BotBrain {
public:
    BotBrain(const engine::NavMesh* mesh, BotDifficulty difficulty, std::uint64_t seed);

    BotCommand Think(const BotSenses& senses);

    BotDifficulty difficulty() const { return difficulty_; }
    void SetNavMesh(const engine::NavMesh* mesh) { mesh_ = mesh; }

private:
    const engine::NavMesh* mesh_ = nullptr;
    BotDifficulty difficulty_;
    engine::Random rng_;
};

}  // namespace game
