#pragma once
// How a car or motorbike drives, on top of the ray-cast wheels: motor with a torque curve,
// automatic gearbox with reverse, speed-dependent steering, brakes and hand brake, anti-roll
// bars, downforce and drag, flip control, motorbike balance, and the tyre marks and screech the
// renderer and the sound layer read. Sits next to the chassis' Rigidbody and RaycastVehicle and
// works in FixedUpdate, before the physics step. docs/physics.md describes the model.
#include <deque>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CarTuning.h"

namespace engine {

class GameObject;
class Rigidbody;
class RaycastVehicle;

// One point of a tyre mark strip, on the ground under a sliding wheel.
struct SkidPoint {
    Vector3 position;
    Vector3 normal;
    float intensity = 0;       // 0..1, from the slip
    bool startsStrip = false;  // the first point after the wheel began to slide
};

// Parts that can be switched off one by one (a parked car switches them all off).
struct CarParts {
    bool motor = true;
    bool gearbox = true;
    bool steering = true;
    bool brakes = true;
    bool assist = true;  // anti-roll, downforce, drag, yaw damping, motorbike balance
    bool flipControl = true;
    bool screech = true;  // tyre marks and the screech amount
};

class CarModel final : public Component {
public:
    static constexpr size_t kMaxSkidPoints = 256;  // per wheel; the oldest go first

    // Gives `go` (which has no collider or body yet) the hull, the chassis body and the wheels of
    // `tuning`, and the model itself.
    static CarModel* Build(GameObject& go, const CarTuning& tuning);

    const CarTuning& tuning() const { return tuning_; }
    CarParts parts;

    // Inputs, held until changed: throttle -1..1 (below 0 it brakes, then reverses), steer -1..1
    // (positive right), brake 0..1, hand brake 0..1. Out-of-range values are clamped, others dropped.
    void SetInputs(float throttle, float steer, float brake, float handBrake);
    void SetThrottle(float v);
    void SetSteer(float v);
    void SetBrake(float v);
    void SetHandBrake(float v);
    float throttle() const { return throttle_; }
    float steer() const { return steer_; }
    float brake() const { return brake_; }
    float handBrake() const { return handBrake_; }
    // Rights the car at the next step if it is on its side or roof and nearly still.
    void RequestFlip() { flipRequested_ = true; }

    // Along the chassis' forward axis; negative when reversing.
    float speed() const;
    float speedKmh() const { return speed() * 3.6f; }
    float speedSqr() const;
    float rpm() const { return rpm_; }
    int gear() const { return gear_; }  // -1 reverse, 1..n
    bool reversing() const { return gear_ < 0; }
    // 0..1 from how hard the tyres slide.
    float screech() const { return screech_; }
    bool asleep() const;
    // On its side or roof.
    bool tilted() const;
    // The roll, positive leaning right (degrees). A parked motorbike stands on its stand.
    float lean() const;

    Vector3 position() const;
    Quaternion rotation() const;

    // Display wheels, in wheel order (the tuning's).
    int wheelCount() const { return static_cast<int>(wheels_.size()); }
    float wheelSpin(int wheel) const;   // degrees rolled, forward positive
    float wheelSteer(int wheel) const;  // degrees, positive right
    Vector3 wheelCentre(int wheel) const;  // world
    bool wheelSliding(int wheel) const;
    const std::deque<SkidPoint>& skidMarks(int wheel) const;
    // Grows by one for every point ever added to any wheel's marks.
    uint64_t skidPointsAdded() const { return skidAdded_; }

protected:
    void Awake() override;
    void FixedUpdate() override;

private:
    struct Wheel {
        float spin = 0;
        float steer = 0;
        bool sliding = false;
        float slip = 0;
        std::deque<SkidPoint> marks;
    };
    void Setup(const CarTuning& tuning);
    float Torque(float rpm) const;
    void Gearbox(float forwardInput, float backInput, float dt);
    void Drive(RaycastVehicle& v, float dt);
    void Steer(RaycastVehicle& v, float dt);
    void Assist(Rigidbody& rb, RaycastVehicle& v, float dt);
    void Balance(Rigidbody& rb, float dt);
    void Tyres(Rigidbody& rb, RaycastVehicle& v, float dt);
    void FlipControl(Rigidbody& rb, float dt);
    bool anyInput() const { return throttle_ != 0 || steer_ != 0 || brake_ != 0 || handBrake_ != 0; }

    CarTuning tuning_;
    std::vector<Wheel> wheels_;
    float throttle_ = 0, steer_ = 0, brake_ = 0, handBrake_ = 0;
    float steerAngle_ = 0;
    int gear_ = 1;
    float shiftLeft_ = 0;
    float rpm_ = 0;
    float screech_ = 0;
    float tiltedFor_ = 0;
    bool flipRequested_ = false;
    bool onStand_ = false;
    uint64_t skidAdded_ = 0;
    std::deque<SkidPoint> noMarks_;
};

}  // namespace engine
