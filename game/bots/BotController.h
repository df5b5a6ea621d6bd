#pragma once
// Drives one bot's character on the member that owns it: each frame it gathers what the bot can
// know (BotSenses), asks the brain, and applies the answer only through the inputs a player's
// controls give (move direction, aim point, jump, shoot start / stop, weapon, grenade, jetpack).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/bots/BotBrain.h"

namespace game {

class CharacterMotor;

class BotController : public engine::Component {
public:
    BotController(BotDifficulty difficulty, std::uint64_t seed);
    ~BotController() override;

    BotBrain& brain() { return *brain_; }
    // Stands in for the brain when set (tests script a bot with it).
    std::function<BotCommand(const BotSenses&)> scriptedBrain;

    // What the bot knows this frame (public: tests and the bench look at it). The answer lives in
    // the controller and is refilled by the next call, so its lists keep their room.
    const BotSenses& Sense(float dt);
    // Feeds one answer to the character through its inputs.
    void Apply(const BotCommand& command);

    int thinks = 0;  // frames the brain was asked
    double busySeconds = 0;  // wall time spent sensing, thinking and applying (the bench reads it)

protected:
    void Awake() override;
    void Update() override;

private:
    // The last sight check of one enemy.
    struct Sighting {
        int viewId = 0;
        bool visible = false;
        bool listed = false;  // still among the enemies this frame
        double checkedAt = 0, due = 0;
    };
    // The enemy with this view id (a character or a zombie) in sight, asked again only when due.
    bool Visible(int id, const engine::GameObject& other, engine::Vector3 eyes, engine::Vector3 aimPoint, bool hit);
    void ScanPickups();

    engine::Ref<CharacterMotor> motor_;
    std::uint64_t seed_ = 0;
    BotSenses senses_;
    std::vector<Sighting> sightings_;
    std::vector<engine::Ref<engine::GameObject>> lifePickups_;
    double pickupsScannedAt_ = -1e9;
    std::unique_ptr<BotBrain> brain_;
    float lastHp_ = -1;
    bool shootHeld_ = false, jetHeld_ = false, jumpHeld_ = false, grenadeHeld_ = false;
};

}  // namespace game
