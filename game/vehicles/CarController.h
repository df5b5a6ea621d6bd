#pragma once
// Cars and motorbikes: a Vehicle over the car model (engine/physics/CarModel.h). The owner runs
// the model and streams a compact state (three 16-bit positions, the rotation, the steering and
// a signed speed); every other copy is placed by its SmoothMove 0.2 s behind and turns its
// display wheels from the stream (CarCloneAssist). Nobody driving: the model is switched off and
// a small box carries the body. The owner's car hurts another member's character it runs into.
#include <cstdint>
#include <set>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/network/NetworkStream.h"
#include "engine/physics/PhysicsTypes.h"
#include "game/services/FPSLogger.h"
#include "game/vehicles/Vehicle.h"

namespace engine { class BoxCollider; class CarModel; class Rigidbody; }

namespace game {

class CarCloneAssist;

// The follow camera's numbers for one car (its template's).
struct CarCamParams {
    float height = 2.94f;
    float diastance = 7.12f;
    float angle = 0;  // fixed downward pitch, degrees
    float speedDistanceK = 0.5f;
};

// The stream's positions: hundredths of a unit in 16 bits (±327.67 units), truncated toward zero.
int16_t PackCarAxis(float v);
float UnpackCarAxis(int16_t v);

// One received car state, checked.
struct CarStreamState {
    engine::Vector3 pos;
    engine::Quaternion rot = engine::Quaternion::identity();
    float steer = 0;
    float speed = 0;  // the squared speed, negative when braking without throttle
};
void WriteCarState(engine::NetworkStream& stream, const CarStreamState& s);
// False (nothing taken) when a value is not finite or the rotation has no length; the rotation
// comes back normalised.
bool ReadCarState(engine::NetworkStream& stream, CarStreamState& out);

class CarController : public Vehicle, public engine::IStreamObserver, public engine::ICollisionListener {
public:
    static constexpr float kStartSleep = 2;     // seconds after start, on the owner
    static constexpr float kDrivenSleep = 4;    // re-armed while physics is on
    static constexpr float kLeaveSleep = 4;     // after the driver gets out
    static constexpr float kIdleHandBrake = 0.8f;
    static constexpr float kRamMinSpeedSqr = 4;
    static constexpr float kRamDamage = 50;
    static constexpr const char* kPlayerTag = "Player";

    CarController();

    CarInfo carInfo;
    CarCamParams camFollowSettings;
    engine::Ref<engine::CarModel> vp;
    engine::Ref<CarCloneAssist> carCloneAssist;
    float accel = 0, steer = 0, brake = 0, pitch = 0, roll = 0, ebrake = 0;
    engine::Vector3 pos;
    engine::Quaternion rot = engine::Quaternion::identity();
    engine::Ref<engine::BoxCollider> underCollider;

    engine::Vector3 startPosition;  // where this copy started

    float CurrentSpeed() const;
    float CurrentSpeedSqr() const;
    bool IsMainDriver(const CharacterMotor* player) const { return player && player == myDriver.get(); }
    bool physicsOn() const { return physicsOn_; }
    // Parked with the model switched off.
    bool asleep() const { return !physicsOn_; }
    // The characters' views this car has hurt (each once).
    const std::set<int>& rammed() const { return rammed_; }

    void EnablePhysics(bool enable) override;
    void OnOwnerTransfer(bool hasBecomeClone) override;
    // The inputs the model gets in the next physics step (the driving panel, a bot, a test).
    void SetInputs(float accelIn, float brakeIn, float steerIn, float ebrakeIn);

    void OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo& info) override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    // A hit on a character's collider (the collision step; tests).
    void Ram(engine::Collider& other);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) override;
    void OnPlayerLeaveMeRPC(const engine::RpcInfo& info) override;

private:
    void ArmSleep(float seconds);
    void BuildSleepingCollider();
    engine::Sequence LeaveSequence();
    bool physicsOn_ = true;
    std::set<int> rammed_;
    engine::SequenceHandle leave_;
};

class MotoController : public CarController {
public:
    MotoController() { vehicleType = VehicleType::Moto; }
};

// A car with a propeller: the rotor stands still until somebody gets in, spins while driven and
// stops when the driver gets out (on every copy).
class PlaneCarController : public CarController {
public:
    engine::Ref<RotateObjest> rotor;

protected:
    void Start() override;
    void OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) override;
    void OnPlayerLeaveMeRPC(const engine::RpcInfo& info) override;
};

// On every car; acts where the car is not mine: keeps the last streamed steering and speed and
// turns the display wheels from them (the looks read `wheelSpin` and `wheelSteer`).
class CarCloneAssist : public engine::Component {
public:
    static constexpr float kSteerDegrees = 32;

    float speed = 0;  // the last streamed speed value
    float steer = 0;  // the last streamed steering
    // The display wheels' roll (degrees, forward positive) and the front wheels' steer.
    float wheelSpin = 0;
    float wheelSteer = 0;
    float wheelRadius = 0.34f;
    bool active() const { return active_; }
    void OnPhysicsToggle(bool enabledPhysics) { active_ = !enabledPhysics; }
    // Speed along the car from the stream's value (its signed square).
    float SignedSpeed() const;

protected:
    void Update() override;

private:
    bool active_ = false;
};

}  // namespace game
