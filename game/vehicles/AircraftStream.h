#pragma once
// The state a helicopter's or plane's owner streams to the other members: where it is, how it
// is turned, and two values the copies show (the helicopter's body tilt and its lift input; the
// plane's engine power and nothing). The copies hand the pose to their smoothing, which plays it
// back 0.2 s behind like a car's.
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/network/NetworkStream.h"

namespace game {

struct AircraftState {
    engine::Vector3 pos;
    engine::Quaternion rot = engine::Quaternion::identity();
    float shown = 0;  // the helicopter's body tilt (degrees) or the plane's engine power (0..1)
    float input = 0;  // the lift or throttle input, -1..1
};

void WriteAircraftState(engine::NetworkStream& stream, const AircraftState& s);
// False (nothing taken) when a value is not finite, the position is absurdly far, or the rotation
// has no length; the rotation comes back normalised and the input clamped to -1..1.
bool ReadAircraftState(engine::NetworkStream& stream, AircraftState& out);

}  // namespace game
