/*
 * Buffers received poses and replays them slightly late, so that there is usually a record on
 * either side of the moment being shown. AddStreamPack checks, stamps and stores a pose; Update,
 * on members that do not own the object, passes the current clock to Playback, which picks the
 * records and places the transform. Stamping and playback must read the same clock, which is why
 * both go through SharedClock.
 */
#include "game/multiplayer/SmoothMove.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"

namespace game {

double SmoothMove::SharedClock(engine::Context& ctx) {
    auto* net = engine::GetNetwork(ctx);
    if (net && net->client().InRoom()) return net->ServerTime();
    return ctx.time().time;
}

void SmoothMove::AddStreamPack(engine::Vector3 recivedPlayerPos, engine::Quaternion recivedPlayerRot) {
    AddStreamPack(recivedPlayerPos, recivedPlayerRot, SharedClock(context()));
}

bool SmoothMove::AddStreamPack(engine::Vector3 recivedPlayerPos, engine::Quaternion recivedPlayerRot,
                               double receivedAt) {
    // A quaternion of almost zero length has no direction to normalize. The test is written as
    // !(norm > 1e-6) so that a NaN length fails it too.
    const double norm = std::sqrt(static_cast<double>(engine::Quaternion::Dot(recivedPlayerRot, recivedPlayerRot)));
    if (!Finite(recivedPlayerPos) || !Finite(recivedPlayerRot) || !(norm > 1e-6) || !std::isfinite(receivedAt)) {
        context().log().Debug("{}: pose not finite, dropped", gameObject().name());
        return false;
    }
    BufferedPositions.push_back({recivedPlayerPos, recivedPlayerRot.normalized(), receivedAt});
    // The oldest record sits at the front, so a fifth arrival pushes out the first and the rest
    // stay in arrival order. first_ keeps its own copy and outlives this.
    if (BufferedPositions.size() > kMaxRecords) BufferedPositions.erase(BufferedPositions.begin());
    if (!hasFirst_) {
        first_ = BufferedPositions.back();
        hasFirst_ = true;
    }
    count_ = static_cast<int>(BufferedPositions.size());
    return true;
}

void SmoothMove::OnEnable() {
    // The view is looked up once, even if the component is disabled and enabled again.
    if (viewTaken_) return;
    viewTaken_ = true;
    view_ = engine::Ref<engine::NetworkView>(GetComponent<engine::NetworkView>());
}

bool SmoothMove::Owned() const {
    // Without a view nobody else owns it: whatever feeds it is the only source of its pose.
    const engine::NetworkView* v = view_.get();
    return v && v->isMine();
}

void SmoothMove::Update() {
    count_ = static_cast<int>(BufferedPositions.size());
    if (Owned()) return;
    Playback(SharedClock(context()));
}

void SmoothMove::Playback(double sharedClock) {
    const int n = static_cast<int>(BufferedPositions.size());
    count_ = n;
    if (n == 0) return;
    engine::Transform& t = transform();
    if (n == 1) {
        const BufferRecord& only = BufferedPositions[0];
        if (std::isnan(only.pos.x)) return;
        index_ = 0;
        t.SetPositionAndRotation(only.pos, only.rot);
        return;
    }
    const double renderTime = sharedClock - kRenderDelay;
    int found = -1;
    // The loop runs to the end on purpose: it keeps the last record older than the render time,
    // not the first.
    for (int k = 0; k < n; ++k)
        if (BufferedPositions[k].time < renderTime) found = k;
    if (found < 0) {
        // Everything is newer than the render time: wait at the oldest pose.
        index_ = 0;
        t.SetPositionAndRotation(BufferedPositions[0].pos, BufferedPositions[0].rot);
        return;
    }
    index_ = found;
    if (found == n - 1) {
        t.SetPositionAndRotation(BufferedPositions[found].pos, BufferedPositions[found].rot);
        return;
    }
    const BufferRecord& a = BufferedPositions[found];
    const BufferRecord& b = BufferedPositions[found + 1];
    // b is at or after the render time and a before it, so the span is positive unless records
    // were fed out of order; then the newer one wins.
    const double span = b.time - a.time;
    // With records at 10.00 and 10.15 and a shared clock of 10.30, the render time is about 10.10,
    // so f is about 0.67 and the object stands two thirds of the way from a to b.
    const float f = span > 0 ? engine::Mathf::Clamp01(static_cast<float>((renderTime - a.time) / span)) : 1.0f;
    t.SetPositionAndRotation(engine::Vector3::Lerp(a.pos, b.pos, f), engine::Quaternion::Lerp(a.rot, b.rot, f).normalized());
}

}  // namespace game
