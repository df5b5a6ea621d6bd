#pragma once
// The horse: a Vehicle that walks like a character. The capsule mover carries it (gravity from
// the mover, no rigid body), the rider's inputs turn it directly and gallop it forward or back,
// and one animation value ("moveK": 0 standing, 1 moving) picks its gait. The rider stays
// visible and takes no damage while mounted. Other members see it through the motion
// replication on its template; their copies have no inputs.
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"
#include "game/vehicles/CarController.h"
#include "game/vehicles/Vehicle.h"

namespace engine { class Animator; class CharacterController; }

namespace game {

class HorseController : public Vehicle {
public:
    static constexpr const char* kMoveK = "moveK";
    static constexpr const char* kDieState = "Die";
    static constexpr float kMovingThreshold = 0.03f;  // 70 x (distance a frame)^2 below this: standing
    static constexpr float kSpeedK = 70;
    static constexpr float kDieFade = 0.1f;
    static constexpr float kCrashDestroyDelay = 1.7f;
    static constexpr float kJumpSpeed = 6.5f;  // up, units a second: over a fence or a hay bale

    HorseController();

    engine::Ref<engine::CharacterController> characterController;
    engine::Ref<engine::Animator> animator;
    float accel = 0, steer = 0;  // the rider's, -1..1
    CarCamParams camFollowSettings;
    float maxSpeed = 11;           // units a second at full input
    float maxRotationSpeed = 2.1f;  // degrees a frame at full steering
    float currentSpeed = 0;         // the gait measure (70 x squared distance moved last frame)
    engine::Vector3 prevPos;
    engine::Vector3 startPosition;  // where this copy started

    void SetAccel(float v);
    void SetSteer(float v);
    // The rider's jump, on the horse's owner: from the ground only, keeping its gallop.
    void Jump();
    bool airborne() const { return airborne_; }
    // One frame of the horse (every copy): measure, turn, move, pick the gait.
    void Step();
    float moveK() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) override;
    void OnPlayerLeaveMeRPC(const engine::RpcInfo& info) override;
    bool Burns() const override { return false; }
    engine::Sequence CrashSequence() override;

private:
    void SetMoveK(float v);
    engine::Sequence StandStill();
    bool dying_ = false;
    bool airborne_ = false;
    float verticalSpeed_ = 0;
};

// The hooves, on every copy: one step sound on each beat of the gallop (the clip's "Hoof" events),
// heard to kHearDistance.
class HorseSounds : public engine::Component {
public:
    static constexpr const char* kHoofEvent = "Hoof";
    static constexpr const char* kHoofClip = "horse_step";
    static constexpr float kHearDistance = 18;

    int beats() const { return beats_; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Animator> animator_;
    engine::EventToken hoof_;
    int beats_ = 0;
};

}  // namespace game
