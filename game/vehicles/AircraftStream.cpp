/*
 * Sends an aircraft's state as four values and reads them back in the same order, checking and
 * bounding them in a local copy before the caller's state is touched.
 */
#include "game/vehicles/AircraftStream.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
constexpr float kFarthest = 1.0e5f;  // no map reaches this far
}

void WriteAircraftState(engine::NetworkStream& stream, const AircraftState& s) {
    stream.SendNext(s.pos);
    stream.SendNext(s.rot);
    stream.SendNext(s.shown);
    stream.SendNext(s.input);
}

bool ReadAircraftState(engine::NetworkStream& stream, AircraftState& out) {
    AircraftState s;
    s.pos = stream.ReceiveNext<engine::Vector3>();
    const engine::Quaternion q = stream.ReceiveNext<engine::Quaternion>();
    s.shown = stream.ReceiveNext<float>();
    s.input = stream.ReceiveNext<float>();
    if (stream.failed()) return false;
    // One NaN or infinite part makes the length non-finite too, so testing len covers all four
    // parts of the rotation.
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    const bool finite = std::isfinite(s.pos.x) && std::isfinite(s.pos.y) && std::isfinite(s.pos.z) &&
                        std::isfinite(s.shown) && std::isfinite(s.input);
    if (!finite || !std::isfinite(len) || len < 1e-6f) return false;
    if (std::fabs(s.pos.x) > kFarthest || std::fabs(s.pos.y) > kFarthest || std::fabs(s.pos.z) > kFarthest) return false;
    // The length test above keeps this from dividing by zero; (0, 0, 0, 2) has length 2 and
    // becomes (0, 0, 0, 1).
    s.rot = {q.x / len, q.y / len, q.z / len, q.w / len};
    s.shown = std::clamp(s.shown, -360.0f, 360.0f);
    s.input = std::clamp(s.input, -1.0f, 1.0f);
    out = s;
    return true;
}

}  // namespace game
