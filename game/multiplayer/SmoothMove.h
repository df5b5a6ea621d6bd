#pragma once
// Smooth playback of an object that another member owns. The owner's stream reader (a car, for
// example) hands every received pose to AddStreamPack; each one is stamped with the shared clock
// on arrival, and every frame the copy is placed where the owner was 0.2 s ago, interpolated
// between the two records around that moment. Nothing is extrapolated: when records stop
// coming, the copy rests on the newest one.
#include <cstddef>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "game/core/PoseStream.h"

namespace engine {
class Context;
class NetworkView;
}  // namespace engine

namespace game {

class SmoothMove : public engine::Component, public IPoseStreamReceiver {
public:
    struct BufferRecord {
        engine::Vector3 pos;
        engine::Quaternion rot = engine::Quaternion::identity();
        double time = 0;  // the shared clock when the record arrived here
    };

    static constexpr size_t kMaxRecords = 4;
    // The single-precision 0.2 widened, as the character's replay computes it, so a car and its
    // driver stay in step.
    static constexpr double kRenderDelay = static_cast<double>(0.2f);

    // A received pose, stamped with the shared clock now. A pose that is not finite (a broken
    // or hostile peer) is dropped: it would otherwise poison every interpolation it takes part in.
    void AddStreamPack(engine::Vector3 recivedPlayerPos, engine::Quaternion recivedPlayerRot) override;
    // The same with the arrival time given (replays and tests). Returns false when dropped.
    bool AddStreamPack(engine::Vector3 recivedPlayerPos, engine::Quaternion recivedPlayerRot, double receivedAt);

    // Places the object for the shared clock `sharedClock` (Update does this every frame on the
    // members that do not own the object).
    void Playback(double sharedClock);

    const std::vector<BufferRecord>& bufferedPositions() const { return BufferedPositions; }
    const BufferRecord& first() const { return first_; }
    bool hasFirst() const { return hasFirst_; }
    int count() const { return count_; }
    int index() const { return index_; }  // the record the last playback started from; -1: none

    // The shared clock of the room this object lives in; the frame clock outside a room.
    static double SharedClock(engine::Context& ctx);

protected:
    void OnEnable() override;
    void Update() override;

private:
    bool Owned() const;

    std::vector<BufferRecord> BufferedPositions;
    BufferRecord first_;
    bool hasFirst_ = false;
    int count_ = 0;
    int index_ = -1;
    engine::Ref<engine::NetworkView> view_;
    bool viewTaken_ = false;
};

}  // namespace game
