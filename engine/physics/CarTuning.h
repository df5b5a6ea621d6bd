#pragma once
// The numbers that make one kind of car drive the way it does: chassis, wheels, motor, gearbox,
// steering, brakes, assists. Read from data (data/vehicles/<kind>.json); docs/physics.md lists the
// fields and what each kind uses. Units: metres, kilograms, seconds, newtons, degrees.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Vector3.h"

namespace engine {

struct CarWheelTuning {
    Vector3 position;  // suspension top in the chassis' space (the hull's centre is the origin)
    float radius = 0.34f;
    float width = 0.22f;  // for the display wheel only
    bool front = false;
    bool driven = false;
};

struct CarTuning {
    std::string kind;
    bool motorbike = false;  // two wheels in a line, kept upright and leaned into turns

    // Chassis: the hull box, its mass, and how far below the hull's centre the mass sits (a
    // low centre of mass keeps the car on its wheels in turns).
    float mass = 1200;
    Vector3 hullSize{1.8f, 0.6f, 4.2f};
    float centerOfMassDrop = 0.35f;

    std::vector<CarWheelTuning> wheels;
    float suspensionRestLength = 0.3f;
    float suspensionTravel = 0.18f;
    float springStiffness = 32;   // per unit of chassis mass
    float compressionDamping = 3.2f;
    float relaxationDamping = 4.2f;
    float frontGrip = 2.2f;       // friction slip
    float rearGrip = 2.1f;
    float rollInfluence = 0.15f;
    float antiRollFront = 9000;   // N per metre of left-right travel difference
    float antiRollRear = 6000;

    // Motor: torque at the crank (N m) over rpm, scaled by a curve of (rpm, fraction) points.
    float maxTorque = 260;
    float idleRpm = 900;
    float redlineRpm = 6500;
    std::vector<std::pair<float, float>> torqueCurve{{900, 0.55f}, {3000, 0.9f}, {4500, 1.0f}, {6500, 0.78f}};
    float engineBraking = 400;  // N at the driven wheels when coasting

    // Gearbox: ratios for gears 1..n, the reverse ratio, the final drive, shift points.
    std::vector<float> gearRatios{3.2f, 2.1f, 1.5f, 1.15f, 0.9f};
    float reverseRatio = 3.0f;
    float finalDrive = 3.6f;
    float shiftUpRpm = 5800;
    float shiftDownRpm = 2400;
    float shiftTime = 0.25f;  // no drive while a gear changes

    float topSpeedKmh = 160;
    float reverseTopSpeedKmh = 30;
    // Holding the brake below this speed changes into reverse (phones have no reverse button).
    float reverseBelowKmh = 3;

    float brakeForce = 5200;      // N per wheel at full brake
    float handBrakeForce = 7000;  // N per rear wheel
    float handBrakeGrip = 0.5f;   // the rear's grip is multiplied by this under full hand brake

    // Steering: the lock at standstill narrows to the lock at `steerFadeKmh` and above.
    float steerLock = 34;
    float steerLockAtSpeed = 8;
    float steerFadeKmh = 120;
    float steerRate = 160;  // degrees per second the wheels turn

    // Assists: downforce and drag per (m/s)^2, a yaw damper against spinning out.
    float downforce = 2.2f;
    float drag = 0.42f;
    float yawDamping = 0.4f;

    // Flip control: after `flipDelay` s on its side or roof and nearly still, it rights itself.
    float flipDelay = 1.5f;
    float flipMaxSpeed = 1.5f;  // m/s

    // Motorbike balance: the lean into turns at full steer and speed, and how hard it holds it.
    float leanMax = 30;
    float balanceRate = 6;  // per second: the roll rate asked for per radian of lean error

    // Tyres: slip (m/s of sideways or locked-wheel sliding) from which marks and screech start,
    // and the slip that screeches at full volume.
    float markSlip = 2.5f;
    float fullScreechSlip = 7;
};

// Reads one kind. Fields that are missing keep the defaults above; `errors` gets one line per bad
// field ("source: field: what"), and a document with errors yields false.
bool ParseCarTuning(const std::string& text, const std::string& source, CarTuning& out, std::vector<std::string>& errors);
// data/vehicles/<kind>.json under `dataRoot`; false with the reason in `errors` when it cannot be read.
bool LoadCarTuning(const std::string& dataRoot, const std::string& kind, CarTuning& out, std::vector<std::string>& errors);

}  // namespace engine
