#pragma once
// The plane: a Vehicle flown by the flight model on its object (engine/physics/FlightModel.h).
// Every physics step, on every copy, the stick goes in as roll and pitch and the engine buttons
// as the throttle rate, and the speed is capped; the forces only act where the body is not
// kinematic (the pilot's member), so the other copies, which follow the owner's stream through
// their smoothing, are untouched. Parked it is kinematic; somebody getting in wakes it.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Vector2.h"
#include "engine/network/NetworkStream.h"
#include "game/vehicles/Vehicle.h"

namespace engine { class FlightModel; class Rigidbody; class Transform; }

namespace game {

class PlaneController : public Vehicle, public engine::IStreamObserver {
public:
    static constexpr float kStartSleep = 3;   // seconds after start, on the owner
    static constexpr float kDrivenSleep = 5;  // re-armed whenever physics comes on
    static constexpr float kLeaveSleep = 4;   // after the pilot gets out
    static constexpr float kLeaveThrottle = -1;

    PlaneController();

    std::string kind = "plane";  // the template's kind, for summaries
    engine::Ref<engine::FlightModel> aeroplaneMotor;
    engine::Ref<engine::Rigidbody> rb;
    engine::Vector2 delta;  // the stick
    float liftForce = 0;    // the throttle input: -1, 0 or 1
    float maxSpeed = 45;    // units a second

    void SetDelta(engine::Vector2 d);
    void SetAccel(float force);
    // The flight model's inputs straight through (yaw always 0).
    void Move(float roll, float pitch, float yaw, float throttle, bool airBrakes);
    engine::Transform* CamTarget() { return &transform(); }
    bool physicsOn() const { return physicsOn_; }
    // The engine power as this copy knows it (the owner's model, or the last streamed value).
    float shownPower() const;
    // One flight step of `dt` seconds: the model's step, then the speed cap.
    void FlightStep(float dt);

    void EnablePhysics(bool enable) override;
    std::string KindId() const override { return kind; }
    float SpeedNow() const override;
    bool ParkedAsleep() const override { return !physicsOn_ && !isBusyByPlayer; }

    void OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo& info) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    bool DamageIgnored() const override { return _hp <= 0; }
    void OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) override;
    void OnPlayerLeaveMeRPC(const engine::RpcInfo& info) override;

private:
    void ArmSleep(float seconds);
    engine::Sequence LeaveSequence();
    bool physicsOn_ = false;
    float streamedPower_ = 0;
    engine::Vector3 lastShownPos_;
    float shownSpeed_ = 0;
    engine::SequenceHandle leave_;
};

}  // namespace game
