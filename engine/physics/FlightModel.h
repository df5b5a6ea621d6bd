#pragma once
// A small aeroplane flight model on a Rigidbody: thrust from an engine whose power the throttle
// input raises or lowers, lift across the velocity growing with the square of the forward speed
// (and with the angle of attack) that fades out below a stall speed, quadratic drag, the
// velocity swinging round to the nose, control rates that grow with speed, a side stick that
// holds a bank, a banked-turn yaw, and levelling when the stick is let go. Move() does one step and works whether the
// component is enabled or not; nothing happens while the body is kinematic. docs/physics.md
// has the model and its numbers.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"

namespace engine {

class Rigidbody;

// Accelerations in units per second squared, rates in degrees per second, speeds in units per
// second; so the numbers mean the same whatever the plane weighs.
struct FlightTuning {
    float maxThrust = 12;          // at full power
    float throttleChangeSpeed = 0.5f;  // power per second at a throttle input of 1
    float liftOffSpeed = 22;       // forward speed at which level lift equals the plane's weight
    float stallSpeed = 16;         // lift fades below this ...
    float zeroLiftSpeed = 10;      // ... and is gone here
    float liftPerDegree = 0.06f;   // extra lift per degree of angle of attack (nose above the path)
    float maxLiftFactor = 2.0f;    // the angle of attack never more than doubles the lift
    float dragK = 0.0068f;         // drag = dragK x speed^2 (top speed near sqrt(maxThrust / dragK))
    float airBrakeDrag = 3;        // air brakes multiply the drag
    float aeroEffect = 1.5f;       // per second: how fast the velocity swings round to the nose
    float pitchRate = 55;          // at full stick and full control speed
    float rollRate = 90;
    float yawRate = 25;
    float bankedTurnRate = 40;     // yaw at a 90 degree bank (sin of the bank angle)
    float maxBank = 50;            // the bank full side stick holds; centred it levels
    float bankResponse = 2.5f;     // per second, of the gap to the wanted bank
    float autoPitchLevel = 0.5f;   // per second, of the pitch angle when the stick is centred
    float controlResponse = 5;     // per second: how fast the rates follow the stick
    float groundBrake = 4;         // wheel brakes on the ground when the power is near idle
    float groundCheck = 0.3f;      // how far under the origin (the wheels' bottom) the ground counts
};

class FlightModel final : public Component {
public:
    static constexpr float kGroundGrace = 0.1f;  // seconds a wheel may leave the ground and still count

    FlightTuning tuning;

    // One step of `dt` seconds with the stick, pedals and throttle in -1..1 (clamped; not
    // finite counts as 0). The throttle input is a rate: +1 raises the power, -1 lowers it.
    void Move(float roll, float pitch, float yaw, float throttle, bool airBrakes, float dt);
    // The same with the physics step's length.
    void Move(float roll, float pitch, float yaw, float throttle, bool airBrakes);

    float enginePower() const { return power_; }  // 0..1
    void SetEnginePower(float power);
    float forwardSpeed() const { return forwardSpeed_; }
    bool grounded() const { return grounded_; }
    float lastLift() const { return lift_; }  // the lift acceleration of the last step
    // The bank (right wing down positive) and the pitch (nose up positive), in degrees.
    float bankAngle() const;
    float pitchAngle() const;

    // The lift acceleration at a forward speed and angle of attack (degrees).
    static float LiftAt(const FlightTuning& t, float forwardSpeed, float attackDegrees, float gravity);

protected:
    void Awake() override;

private:
    Ref<Rigidbody> rb_;
    float power_ = 0;
    float forwardSpeed_ = 0;
    float lift_ = 0;
    bool grounded_ = false;
    float sinceGround_ = 1;
};

}  // namespace engine
