#pragma once
// A compact state stream for any networked object. The owner sends its position and the Euler
// angles asked for at most every `syncPeriod`; every other member glides towards the last pose
// it received, and leaves the object where it is once updates have stopped for 1.5 s.
//
// Wire form (little-endian, in order): int16 x·50, int16 y·50, int16 z·50 (saturating), then one
// byte angle·0.7083 for each of x, y, z whose flag is set. The flags are template settings and
// must match on every member; a state of any other length is dropped.
#include <cstddef>
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/network/NetworkStream.h"

namespace engine { class NetworkView; }

namespace game {

class SyncMove : public engine::Component, public engine::IStreamObserver {
public:
    static constexpr float kPositionScale = 50.0f;   // 0.02-unit steps
    static constexpr float kPositionStep = 0.02f;
    static constexpr float kAngleScale = 0.7083f;    // 360 degrees in a byte
    static constexpr float kAngleStep = 1.4118f;
    static constexpr double kStallTime = 1.5;        // no update for this long: stop gliding

    float SmoothingDelay = 5;    // catch-up rate per second
    float syncPeriod = 0.15f;    // seconds between two sends, at least
    bool syncRotX = true;
    bool syncRotY = true;
    bool syncRotZ = true;

    // The last received pose (on the owner: the pose at creation).
    engine::Vector3 correctPlayerPos;
    engine::Quaternion correctPlayerRot = engine::Quaternion::identity();
    engine::Vector3 correctPlayerRotE;
    double lastActTime = 0;      // time since the scene loaded at the last received update
    double lastSendTime = 0;     // engine time of the last send

    // Bytes of one state with these flags: 6 to 9.
    static size_t StateSize(bool rotX, bool rotY, bool rotZ) {
        return 6 + (rotX ? 1 : 0) + (rotY ? 1 : 0) + (rotZ ? 1 : 0);
    }
    size_t stateSize() const { return StateSize(syncRotX, syncRotY, syncRotZ); }

    static int16_t EncodePosition(float v);
    static float DecodePosition(int16_t v);
    static uint8_t EncodeAngle(float degrees);
    static float DecodeAngle(uint8_t v);

    // Serialization tick: the owner writes (or, inside the send period, writes nothing); the
    // other members read.
    void OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo& info) override;
    // The current pose in wire form, whatever the period.
    void WriteState(engine::NetworkStream& stream) const;
    // Takes a state as the new target. A short or over-long state (a broken peer, or flags that
    // differ from the owner's) changes nothing and returns false.
    bool ReadState(engine::NetworkStream& stream);

    int statesRead() const { return statesRead_; }
    int statesDropped() const { return statesDropped_; }

protected:
    void Awake() override;
    void Update() override;

private:
    engine::Ref<engine::NetworkView> view_;
    int statesRead_ = 0;
    int statesDropped_ = 0;
};

}  // namespace game
