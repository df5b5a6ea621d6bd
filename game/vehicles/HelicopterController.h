#pragma once
// The helicopter: a Vehicle with a flight of its own, simple on purpose. Each physics step, on
// the copy whose physics is on (the pilot's member), the stick's forward axis sets the forward
// speed and tilts the visible body forward (never back), its side axis turns the craft, and the
// engine buttons set the climb speed; with no button held it hovers. Parked it is kinematic and
// only somebody getting in wakes it. The owner streams its pose (AircraftStream.h); the other
// copies follow it through their smoothing.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Vector2.h"
#include "engine/network/NetworkStream.h"
#include "game/vehicles/Vehicle.h"

namespace engine { class Rigidbody; class Transform; }

namespace game {

// The helicopter camera's numbers for one helicopter (its template's).
struct HeliCamSets {
    float distance = 10;
    float upHeight = 4.05f;
    float angle = 12;  // downward pitch, degrees
};

class HelicopterController : public Vehicle, public engine::IStreamObserver {
public:
    static constexpr float kStartSleep = 3;    // seconds after start, on the owner
    static constexpr float kDrivenSleep = 5;   // re-armed whenever physics comes on
    static constexpr float kLeaveSleep = 7;    // after the pilot gets out
    static constexpr float kMaxTilt = 29;      // degrees at full forward stick
    static constexpr float kTiltRate = 4;      // per second
    static constexpr float kTurnRate = 100;    // degrees a second at full side stick
    static constexpr float kForwardSpeed = 12; // units a second at full forward stick
    static constexpr float kClimbSpeed = 12;   // units a second with an engine button held

    HelicopterController();

    std::string kind = "heli";  // the template's kind, for summaries
    engine::Ref<engine::Transform> heliBody;  // tilted in flight; the camera's target
    engine::Ref<engine::Rigidbody> rb;
    engine::Vector2 delta;  // the stick
    float liftForce = 0;    // the engine buttons: -1, 0 or 1
    engine::Ref<engine::Transform> rotor;
    HeliCamSets cameraSets;
    float a = 0;            // the body's current forward tilt, degrees

    void SetDelta(engine::Vector2 d);
    void SetLiftForce(float force);
    engine::Transform* CamTarget();
    bool physicsOn() const { return physicsOn_; }
    // The lift input as this copy knows it (the owner's own, or the last streamed one).
    float shownLift() const { return IsMine() ? liftForce : streamedLift_; }

    void EnablePhysics(bool enable) override;
    // One flight step of `dt` seconds (the physics step calls it while physics is on).
    void FlightStep(float dt);

    std::string KindId() const override { return kind; }
    float SpeedNow() const override;
    bool ParkedAsleep() const override { return !physicsOn_ && !isBusyByPlayer; }

    void OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo& info) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) override;
    void OnPlayerLeaveMeRPC(const engine::RpcInfo& info) override;
    void OnExplode() override;

private:
    void ArmSleep(float seconds);
    void SetTilt(float degrees);
    engine::Sequence LeaveSequence();
    bool physicsOn_ = false;
    float streamedLift_ = 0;
    engine::Vector3 lastShownPos_;
    float shownSpeed_ = 0;
    engine::SequenceHandle leave_;
};

// A helicopter that only carries: the vehicle base and nothing of its own (its shots go nowhere).
class HeliController : public Vehicle {
public:
    HeliController() { vehicleType = VehicleType::Heli; }
    void StartShoot(float) {}
    void StopShooting() {}
    void PushBulletForRPC(engine::Vector3, engine::Vector3, float) {}
};

}  // namespace game
