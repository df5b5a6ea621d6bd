#pragma once
// Until the touch controls exist: steers the local character in headless runs, and reports
// where it ended up for the end-of-run summary.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"

namespace engine { class Context; }

namespace game {

class CharacterMotor;

enum class DriveMode { Forward, Back, Left, Right, Circle, Jump, Shoot, Still, Hunt, Grenade };

// "forward", "back", "left", "right", "circle", "jump", "shoot" (stand and hold the trigger),
// "still" (stand, hands off), "hunt" (go after the nearest enemy and shoot it), "grenade" (keep
// a throw's distance from the nearest enemy and lob grenades at it; with no enemy about, at the
// nearest explosive prop); nothing for anything else.
std::optional<DriveMode> ParseDriveMode(std::string_view text);
std::string_view DriveModeName(DriveMode mode);

// Put it on any object of the running game (it follows the match controller's OurPlayer, so it
// survives respawns and scene changes when that object does).
class HeadlessDriver : public engine::Component {
public:
    static constexpr float kJumpInterval = 1.0f;   // seconds between jumps in Jump mode
    static constexpr float kCirclePeriod = 4.0f;   // seconds per turn of the input in Circle mode

    // Hunt: closer than this it stands and shoots; farther it walks up while it shoots.
    static constexpr float kHuntWalkDistance = 15.0f;
    // Hunt: closer than this it steps back (from inside the target's body no shot can hit it).
    static constexpr float kHuntBackOffDistance = 3.0f;
    // Hunt: the trigger is held only while the target is within this many degrees of straight on.
    static constexpr float kHuntFireCone = 3.0f;

    // Grenade: the distance it keeps from its target, and the pause between throws.
    static constexpr float kThrowNear = 6.0f, kThrowFar = 9.0f;
    static constexpr float kThrowInterval = 1.5f;

    DriveMode mode = DriveMode::Forward;

protected:
    void Update() override;

private:
    void Hunt(CharacterMotor& me, float dt);
    void Lob(CharacterMotor& me, float dt);
    float sinceJump_ = 0;
    float sinceThrow_ = 0;
    float elapsed_ = 0;
};

// The nearest living character of another member that is neither paused nor on `me`'s team
// (outside team games nobody is); null when there is none.
CharacterMotor* NearestEnemy(CharacterMotor& me);
// Where the hunt aims on `target`: the middle of its body.
engine::Vector3 HuntAimPoint(CharacterMotor& target);
// True when a line from `me`'s eyes to `point` meets nothing solid before `target` (`me`'s own
// colliders aside).
bool ClearLineTo(CharacterMotor& me, CharacterMotor& target, engine::Vector3 point);
// The arm pitch (degrees, down positive) that lobs a grenade `distance` along flat ground.
float LobPitch(float distance);

// Puts a driver on an object of its own that outlives scene loads; returns it.
HeadlessDriver* StartHeadlessDriver(engine::Context& ctx, DriveMode mode);

// Takes the weapon `weaponId` in hand as soon as each local character is armed, as a pick from
// the weapon list would (an id the player does not own gets the first owned one, logged).
class StartWeaponPicker : public engine::Component {
public:
    std::string weaponId;

protected:
    void Update() override;

private:
    engine::Ref<CharacterMotor> armed_;  // the character already given the weapon
};
StartWeaponPicker* StartWithWeapon(engine::Context& ctx, std::string weaponId);

struct PlayerSummaryData {
    engine::Vector3 spawn;
    engine::Vector3 pos;
    float spawnYaw = 0;  // degrees, [0, 360)
    float yaw = 0;
    bool grounded = false;
    float hp = 0;
    int deaths = 0;
    int frags = 0;
    std::string weapon;  // the current weapon's id ("" when unarmed)
    int ammo = 0, reserve = 0;
    int shots = 0;       // pushes this member's character fired
    std::string state;   // "Grounded", "Airborne", "Dead", "Seated", "Paused"
    std::string vehicle;  // the kind of vehicle it sits in ("sedan", "motorbike", ...); "" on foot
    float speed = 0;      // units per second: the vehicle's while seated
    // The vehicle it sat in last, while that still exists.
    struct LastVehicle {
        int view = 0;
        std::string kind;
        engine::Vector3 start, pos;
        bool asleep = false;
    };
    std::optional<LastVehicle> lastVehicle;
};

// The local character's summary; nothing when there is none.
std::optional<PlayerSummaryData> PlayerSummary(engine::Context& ctx);
// The same as the JSON object of the summary's "player" field.
std::string PlayerSummaryJson(const PlayerSummaryData& s);
// Every car, motorbike, helicopter and plane of the scene as this member shows it, for the
// summary's "vehicles":
// [{"view", "kind", "pos", "mine", "busy", "asleep"}]; "[]" when there are none.
std::string VehiclesSummaryJson(engine::Context& ctx);

}  // namespace game
