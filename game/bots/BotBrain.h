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
#include "game/weapons/WeaponRange.h"

namespace engine { class NavMesh; }

namespace game {

enum class BotDifficulty : int { Easy = 0, Normal = 1, Hard = 2 };

// "easy", "normal", "hard"; nothing for anything else.
std::optional<BotDifficulty> ParseBotDifficulty(std::string_view text);
std::string_view BotDifficultyName(BotDifficulty difficulty);

// WeaponRange (how far a weapon wants its target) comes with the weapons' data.

// The distance a bot keeps from its target with a weapon of this range, metres.
float PreferredDistance(WeaponRange range);

// How well a bot of one difficulty plays.
struct BotSkill {
    float reactionTime = 0.4f;       // seconds from first sight to aiming and firing
    float aimErrorDegrees = 3.0f;    // radius of the aim's wobble around the target, as an angle
    float aimErrorHold = 0.35f;      // seconds one wobble is held before the next is drawn
    float burstMin = 0.3f, burstMax = 0.7f;  // trigger held, seconds
    float pauseMin = 0.2f, pauseMax = 0.5f;  // between bursts
    bool throwsGrenades = true;
    float grenadeCooldown = 12.0f;   // seconds at least between two throws
};
BotSkill BotSkillFor(BotDifficulty difficulty);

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
    bool explosive = false;  // a launcher: its blast is for targets at range, never up close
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
    std::vector<engine::Vector3> mates;  // where team mates' bodies are (the weapons hurt them too)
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

// What the bot is walking to when it is not fighting.
enum class BotGoal : int { None = 0, Wander, Health, Ammo, Weapon, LastSeen, Chase };

class BotBrain {
public:
    BotBrain(const engine::NavMesh* mesh, BotDifficulty difficulty, std::uint64_t seed);

    BotCommand Think(const BotSenses& senses);

    BotDifficulty difficulty() const { return difficulty_; }
    const BotSkill& skill() const { return skill_; }
    // Drops the current path too: it belonged to the old mesh.
    void SetNavMesh(const engine::NavMesh* mesh);

    // For the controller's debug view and for tests.
    BotGoal goal() const { return plan_.kind; }
    const std::vector<engine::Vector3>& pathCorners() const { return plan_.corners; }
    int targetViewId() const { return targetId_; }  // 0: none

private:
    struct Plan {
        BotGoal kind = BotGoal::None;
        engine::Vector3 goal;                 // where the bot was asked to go
        std::vector<engine::Vector3> corners; // the path to it (empty without a mesh)
        size_t next = 0;                      // the corner walked to
        double plannedAt = 0;
    };
    struct Visited {
        engine::Vector3 position;
        double until = 0;
    };

    const BotEnemy* PickTarget(const BotSenses& s) const;
    void TrackTarget(const BotEnemy* target);
    void ChooseWeapon(const BotSenses& s, const BotEnemy* target, BotCommand& cmd);
    void Fight(const BotSenses& s, const BotEnemy& target, BotCommand& cmd);
    void Roam(const BotSenses& s, BotCommand& cmd);
    bool MoveTo(const BotSenses& s, BotGoal kind, engine::Vector3 goal, BotCommand& cmd);
    void Replan(const BotSenses& s, BotGoal kind, engine::Vector3 goal);
    bool PickWanderPoint(const BotSenses& s, engine::Vector3& point);
    bool TryGrenade(const BotSenses& s, BotCommand& cmd);
    // No team mate stands near the line from the eyes to the point (or just beyond it).
    static bool ClearOfMates(const BotSenses& s, engine::Vector3 to);
    void CheckStuck(const BotSenses& s, BotCommand& cmd);
    void GiveUpGoal();
    bool WasVisited(engine::Vector3 p) const;
    bool Blocked(engine::Vector3 from, engine::Vector3 direction, float distance) const;
    const BotWeaponInfo* Current(const BotSenses& s) const;
    void Forget();

    const engine::NavMesh* mesh_ = nullptr;
    BotDifficulty difficulty_;
    BotSkill skill_;
    engine::Random rng_;
    double now_ = 0;

    Plan plan_;
    std::vector<Visited> visited_;            // pickups reached lately: not goals for a while
    engine::Vector3 progressPosition_;
    double progressTime_ = 0;
    bool progressStarted_ = false;

    int targetId_ = 0;
    double targetSince_ = 0;                  // when the current target came into sight
    int lastSeenId_ = 0;
    engine::Vector3 lastSeenPosition_;
    double lastSeenTime_ = -1e9;

    engine::Vector3 aimError_;
    double aimErrorUntil_ = -1;
    bool bursting_ = false;
    double burstUntil_ = 0, pauseUntil_ = 0;
    float strafeSign_ = 1;
    double strafeUntil_ = 0;
    double evadeUntil_ = -1;
    double nextJump_ = 0;
    double nextGrenade_ = 0;
    double grenadeAimUntil_ = -1;
    engine::Vector3 grenadeAim_;
    double lastSwitch_ = -1e9;
    bool tappedShoot_ = false;
};

}  // namespace game
