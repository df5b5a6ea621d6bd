#pragma once
// Until the touch controls exist: steers the local character in headless runs, and reports
// where it ended up for the end-of-run summary.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"

namespace engine { class Context; }

namespace game {

enum class DriveMode { Forward, Back, Left, Right, Circle, Jump, Shoot };

// "forward", "back", "left", "right", "circle", "jump", "shoot" (stand and hold the trigger);
// nothing for anything else.
std::optional<DriveMode> ParseDriveMode(std::string_view text);
std::string_view DriveModeName(DriveMode mode);

// Put it on any object of the running game (it follows the match controller's OurPlayer, so it
// survives respawns and scene changes when that object does).
class HeadlessDriver : public engine::Component {
public:
    static constexpr float kJumpInterval = 1.0f;   // seconds between jumps in Jump mode
    static constexpr float kCirclePeriod = 4.0f;   // seconds per turn of the input in Circle mode

    DriveMode mode = DriveMode::Forward;

protected:
    void Update() override;

private:
    float sinceJump_ = 0;
    float elapsed_ = 0;
};

// Puts a driver on an object of its own that outlives scene loads; returns it.
HeadlessDriver* StartHeadlessDriver(engine::Context& ctx, DriveMode mode);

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
};

// The local character's summary; nothing when there is none.
std::optional<PlayerSummaryData> PlayerSummary(engine::Context& ctx);
// The same as the JSON object of the summary's "player" field.
std::string PlayerSummaryJson(const PlayerSummaryData& s);

}  // namespace game
