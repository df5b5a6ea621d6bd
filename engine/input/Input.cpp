/*
 * Turns a frame's raw events into the state that game code polls: keys, mouse, text, wheel,
 * touches and axes. Each BeginFrame call clears the one-frame flags, ages the touches, applies the
 * events in order, cancels touches absent from the live list, publishes the result and steps the
 * smoothed axes. tracked_ is the working record of fingers by device id, while touches_ is the
 * copy that GetTouch and FindTouch read. An ended finger is published once in its final phase and
 * removed by the next BeginFrame.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Mathf.h"

namespace engine {

Input& Input::Of(Context& context) { return context.Static<Input>(); }

bool Input::anyKeyDown() const {
    for (bool b : down_)
        if (b) return true;
    return mouseDown_[0] || mouseDown_[1] || mouseDown_[2];
}

Touch Input::GetTouch(int index) const {
    // A bad index yields a touch with fingerId -1 instead of an exception.
    if (index < 0 || index >= touchCount()) {
        Touch none;
        none.fingerId = -1;
        return none;
    }
    return touches_[static_cast<size_t>(index)];
}

// Takes the finger id, not the device id. The pointer refers into touches_, which BeginFrame
// rebuilds, so it must not be kept beyond the frame.
const Touch* Input::FindTouch(int fingerId) const {
    for (auto& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

void Input::ApplyKey(KeyCode k, bool down) {
    auto i = static_cast<size_t>(k);
    // Code 0 is ignored, and codes past the array are dropped before they can index it.
    if (i == 0 || i >= held_.size()) return;
    // Repeated downs for a held key change nothing, so down_ marks real presses and heldCount_
    // matches the keys held. A press and release within one frame sets both down_ and up_.
    if (down && !held_[i]) {
        held_[i] = down_[i] = true;
        ++heldCount_;
    } else if (!down && held_[i]) {
        held_[i] = false;
        up_[i] = true;
        --heldCount_;
    }
}

Input::Tracked* Input::FindTracked(int64_t device) {
    // Skips fingers that have ended or are about to, so a device id reused at once gets a fresh
    // entry while the old one finishes.
    for (auto& t : tracked_)
        if (t.deviceId == device && !t.pendingEnd && t.touch.phase != TouchPhase::Ended && t.touch.phase != TouchPhase::Canceled)
            return &t;
    return nullptr;
}

int Input::FreeFingerId() const {
    // Like phones: the lowest id no finger holds, so the first finger is always 0.
    for (int id = 0;; ++id) {
        // Ended fingers still in the list count as holders, so an id is not reused before its end
        // has been shown. With 0 and 2 taken the result is 1.
        bool used = std::any_of(tracked_.begin(), tracked_.end(), [id](const Tracked& t) { return t.touch.fingerId == id; });
        if (!used) return id;
    }
}

void Input::TouchDown(int64_t device, Vector2 pos) {
    // A second "down" for a finger we think is still down means its end got lost.
    if (FindTracked(device)) TouchEnd(device, TouchPhase::Canceled);
    Tracked t{device, {}, true, false, TouchPhase::Ended};
    t.touch.fingerId = FreeFingerId();
    t.touch.position = t.touch.rawPosition = pos;
    t.touch.phase = TouchPhase::Began;
    tracked_.push_back(t);
}

void Input::TouchMove(int64_t device, Vector2 pos) {
    Tracked* t = FindTracked(device);
    if (!t) return;
    // Adds up over the frame: moves from x = 10 to 12 and then 15 leave a delta of 5.
    t->touch.deltaPosition = t->touch.deltaPosition + (pos - t->touch.position);
    t->touch.position = pos;
    // Began is kept even if the finger moves in the same frame, so game code sees the start.
    if (t->touch.phase != TouchPhase::Began) t->touch.phase = TouchPhase::Moved;
    t->changed = true;
}

void Input::TouchEnd(int64_t device, TouchPhase phase) {
    Tracked* t = FindTracked(device);
    if (!t) return;
    if (t->touch.phase == TouchPhase::Began) {
        // Began and ended within one frame: show the Began now and the end next frame, so a
        // quick tap is never lost.
        t->pendingEnd = true;
        t->endPhase = phase;
    } else {
        t->touch.phase = phase;
    }
}

void Input::ReleaseEverything() {
    // Going through ApplyKey sets up_ and keeps heldCount_ right.
    for (size_t i = 1; i < held_.size(); ++i)
        if (held_[i]) ApplyKey(static_cast<KeyCode>(i), false);
    for (int b = 0; b < 3; ++b)
        if (mouseHeld_[b]) {
            mouseHeld_[b] = false;
            mouseUp_[b] = true;
        }
    std::vector<int64_t> devices;
    for (auto& t : tracked_) devices.push_back(t.deviceId);
    // TouchEnd skips fingers already ending and still delays the end of one that began this frame.
    for (int64_t d : devices) TouchEnd(d, TouchPhase::Canceled);
}

void Input::BeginFrame(float dt, const std::vector<InputEvent>& events, const std::vector<int64_t>* liveTouchIds) {
    down_.fill(false);
    up_.fill(false);
    for (int b = 0; b < 3; ++b) mouseDown_[b] = mouseUp_[b] = false;
    text_.clear();
    wheel_ = {};
    mouseDelta_ = {};

    // Touches that ended last frame go; the rest start the frame stationary.
    tracked_.erase(std::remove_if(tracked_.begin(), tracked_.end(),
                                  [](const Tracked& t) {
                                      return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
                                  }),
                   tracked_.end());
    for (auto& t : tracked_) {
        t.touch.deltaPosition = {};
        // Sums the time since the last change; the publishing loop below resets it for touches
        // that changed.
        t.touch.deltaTime += dt;
        t.changed = false;
        // Delivers the end held back by TouchEnd. This runs after the removal above, so the finger
        // stays for a frame in its final phase.
        if (t.pendingEnd) {
            t.touch.phase = t.endPhase;
            t.pendingEnd = false;
        } else {
            t.touch.phase = TouchPhase::Stationary;
        }
    }

    for (const InputEvent& e : events) {
        switch (e.type) {
            case InputEvent::Type::Key: ApplyKey(e.key, e.down); break;
            case InputEvent::Type::Text: text_ += e.text; break;
            case InputEvent::Type::Wheel: wheel_ = wheel_ + e.wheel; break;
            case InputEvent::Type::MouseMove:
                mouseDelta_ = mouseDelta_ + (e.position - mouse_);
                mouse_ = e.position;
                if (simulateTouchWithMouse && mouseHeld_[0]) TouchMove(kMouseFinger, mouse_);
                break;
            case InputEvent::Type::MouseButton: {
                // The position is updated before the button, so a simulated touch starts or ends
                // where the click happened.
                if (e.position != mouse_) {
                    mouseDelta_ = mouseDelta_ + (e.position - mouse_);
                    mouse_ = e.position;
                    if (simulateTouchWithMouse && mouseHeld_[0]) TouchMove(kMouseFinger, mouse_);
                }
                // Checked after the move, so an unsupported button still updates the mouse
                // position.
                if (!ValidButton(e.button)) break;
                bool& held = mouseHeld_[e.button];
                if (e.down && !held) {
                    held = mouseDown_[e.button] = true;
                    if (simulateTouchWithMouse && e.button == 0) TouchDown(kMouseFinger, mouse_);
                } else if (!e.down && held) {
                    held = false;
                    mouseUp_[e.button] = true;
                    if (simulateTouchWithMouse && e.button == 0) TouchEnd(kMouseFinger, TouchPhase::Ended);
                }
                break;
            }
            case InputEvent::Type::TouchDown: TouchDown(e.touchId, e.position); break;
            case InputEvent::Type::TouchMove: TouchMove(e.touchId, e.position); break;
            case InputEvent::Type::TouchUp: TouchEnd(e.touchId, TouchPhase::Ended); break;
            case InputEvent::Type::TouchCancel: TouchEnd(e.touchId, TouchPhase::Canceled); break;
            case InputEvent::Type::FocusLost: ReleaseEverything(); break;
        }
    }

    // A null list skips this check, while an empty one cancels every touch except the simulated
    // finger, which the device does not know.
    if (liveTouchIds) {
        std::vector<int64_t> lost;
        for (auto& t : tracked_) {
            if (t.deviceId == kMouseFinger) continue;
            if (std::find(liveTouchIds->begin(), liveTouchIds->end(), t.deviceId) == liveTouchIds->end()) lost.push_back(t.deviceId);
        }
        for (int64_t d : lost) TouchEnd(d, TouchPhase::Canceled);
    }

    touches_.clear();
    for (auto& t : tracked_) {
        // At dt = 0.02, a finger that moves and then rests reports 0.02, 0.04, 0.06.
        if (t.changed) t.touch.deltaTime = dt;
        touches_.push_back(t.touch);
    }
    // Runs after the events, so keys pressed this frame already count.
    UpdateAxes(dt);
}

namespace {
// Moves towards the keys' target like a spring without overshoot: fast to react, quick to settle,
// and snapping through zero when the direction flips.
float StepAxis(float value, float target, float dt) {
    constexpr float kSensitivity = 3, kGravity = 3;
    // With value 0.6, target -1 and dt 0.1, the value drops to 0 and then reaches -0.3 in the same
    // step.
    if (target != 0 && value != 0 && (target > 0) != (value > 0)) value = 0;
    float speed = target != 0 ? kSensitivity : kGravity;
    return Mathf::MoveTowards(value, target, speed * dt);
}
}  // namespace

void Input::UpdateAxes(float dt) {
    horizontal_ = StepAxis(horizontal_, GetAxisRaw("Horizontal"), dt);
    vertical_ = StepAxis(vertical_, GetAxisRaw("Vertical"), dt);
}

float Input::GetAxisRaw(std::string_view name) const {
    // Opposite keys cancel to 0, and two keys for the same side count once.
    auto pair = [&](KeyCode neg1, KeyCode neg2, KeyCode pos1, KeyCode pos2) {
        float v = 0;
        if (GetKey(pos1) || GetKey(pos2)) v += 1;
        if (GetKey(neg1) || GetKey(neg2)) v -= 1;
        return v;
    };
    if (name == "Horizontal") return pair(KeyCode::A, KeyCode::LeftArrow, KeyCode::D, KeyCode::RightArrow);
    if (name == "Vertical") return pair(KeyCode::S, KeyCode::DownArrow, KeyCode::W, KeyCode::UpArrow);
    if (name == "Mouse X") return mouseDelta_.x;
    if (name == "Mouse Y") return mouseDelta_.y;
    if (name == "Mouse ScrollWheel") return wheel_.y;
    return 0;
}

float Input::GetAxis(std::string_view name) const {
    if (name == "Horizontal") return horizontal_;
    if (name == "Vertical") return vertical_;
    // Mouse, wheel and unknown names have no smoothing; an unknown name gives 0.
    return GetAxisRaw(name);
}

}  // namespace engine
