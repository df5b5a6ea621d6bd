/*
 * Streams a quantized pose from the owner and eases the other members' copies towards it. On a
 * serialization tick the owner's side goes through WriteState and the others through ReadState,
 * which only stores a target; Update then moves the transform towards that target every frame.
 * WriteState and ReadState must keep the same field order and flags, since the stream carries no
 * field markers.
 */
#include "game/multiplayer/SyncMove.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "game/services/GeneralUtils.h"

namespace game {

// 12.5 is sent as 625 and decodes to 12.5 again. The largest int16, 32767, stands for 655.34, so
// positions further out than that on any axis cannot be represented.
int16_t SyncMove::EncodePosition(float v) { return GeneralUtils::ShortIt(v * kPositionScale); }
float SyncMove::DecodePosition(int16_t v) { return static_cast<float>(v) * kPositionStep; }
uint8_t SyncMove::EncodeAngle(float degrees) { return GeneralUtils::ByteIt(degrees * kAngleScale); }
// One step is about 1.41 degrees: 64 decodes to about 90.36.
float SyncMove::DecodeAngle(uint8_t v) { return static_cast<float>(v) * kAngleStep; }

void SyncMove::Awake() {
    engine::NetworkView* view = GetComponent<engine::NetworkView>();
    if (!view) {
        // Without a view there is nobody to stream to or from, so the component turns itself off.
        SetEnabled(false);
        return;
    }
    view_ = engine::Ref<engine::NetworkView>(view);
    bool observed = false;
    for (const auto& ref : view->observed)
        if (ref.get() == this) observed = true;
    // When the view does not list this component, its whole list is replaced, leaving this as the
    // only observer.
    if (!observed) {
        view->observed.clear();
        view->Observe(this);
    }
    engine::Transform& t = transform();
    // The target starts at the object's own pose, so before the first state arrives gliding leaves
    // it in place.
    correctPlayerPos = t.position();
    correctPlayerRot = t.rotation();
    // Angles that are not streamed keep the object's own values, not zero.
    correctPlayerRotE = t.eulerAngles();
    lastActTime = context().time().timeSinceLevelLoad;
}

void SyncMove::OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo&) {
    if (stream.isWriting()) {
        const double now = context().time().time;
        // With a period of 0.15 and a send at 10.00, a tick at 10.10 writes nothing and one at
        // 10.20 sends.
        if (now - lastSendTime < syncPeriod) return;
        lastSendTime = now;
        WriteState(stream);
    } else {
        ReadState(stream);
    }
}

void SyncMove::WriteState(engine::NetworkStream& stream) const {
    const engine::Transform& t = transform();
    const engine::Vector3 p = t.position();
    stream.SendNext(EncodePosition(p.x));
    stream.SendNext(EncodePosition(p.y));
    stream.SendNext(EncodePosition(p.z));
    const engine::Vector3 e = t.eulerAngles();
    if (syncRotX) stream.SendNext(EncodeAngle(e.x));
    if (syncRotY) stream.SendNext(EncodeAngle(e.y));
    if (syncRotZ) stream.SendNext(EncodeAngle(e.z));
}

bool SyncMove::ReadState(engine::NetworkStream& stream) {
    // Checked before anything is taken: a state of the wrong length would shift every value.
    if (stream.remaining() != stateSize()) {
        ++statesDropped_;
        context().log().Debug("{}: state of {} bytes dropped ({} expected)", gameObject().name(), stream.remaining(),
                              stateSize());
        return false;
    }
    const auto x = stream.ReceiveNext<int16_t>();
    const auto y = stream.ReceiveNext<int16_t>();
    const auto z = stream.ReceiveNext<int16_t>();
    engine::Vector3 e = correctPlayerRotE;
    if (syncRotX) e.x = DecodeAngle(stream.ReceiveNext<uint8_t>());
    if (syncRotY) e.y = DecodeAngle(stream.ReceiveNext<uint8_t>());
    if (syncRotZ) e.z = DecodeAngle(stream.ReceiveNext<uint8_t>());
    // Everything read so far is in locals, so a failed read leaves the previous target whole.
    if (stream.failed()) {
        ++statesDropped_;
        return false;
    }
    correctPlayerPos = {DecodePosition(x), DecodePosition(y), DecodePosition(z)};
    correctPlayerRotE = e;
    correctPlayerRot = engine::Quaternion::Euler(correctPlayerRotE);
    // Update measures the stall against this same scene clock; another clock here would break the
    // 1.5 s limit.
    lastActTime = context().time().timeSinceLevelLoad;
    ++statesRead_;
    return true;
}

void SyncMove::Update() {
    const engine::NetworkView* view = view_.get();
    if (!view || view->isMine()) return;
    const engine::Time& time = context().time();
    if (time.timeSinceLevelLoad - lastActTime > kStallTime) return;  // stalled: stay put
    // The share of the remaining distance covered this frame: at a rate of 5, a 0.02 s frame
    // covers a tenth. The clamp stops a frame longer than 0.2 s from overshooting the target.
    const float f = engine::Mathf::Clamp01(time.deltaTime * SmoothingDelay);
    engine::Transform& t = transform();
    t.SetPositionAndRotation(engine::Vector3::Lerp(t.position(), correctPlayerPos, f),
                             engine::Quaternion::Slerp(t.rotation(), correctPlayerRot, f));
}

}  // namespace game
