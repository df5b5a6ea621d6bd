#pragma once
// What the player is doing this frame: touches with finger ids and phases, the mouse, keys,
// typed text and the two movement axes. One per Context (Input::Of); the InputSystem fills it
// at the start of each frame from its backend, game code only reads it.
//
// Screen positions are pixels from the bottom-left corner, like camera screen points.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/input/KeyCode.h"

namespace engine {

class Context;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 rawPosition;    // where it began
    Vector2 deltaPosition;  // since the previous frame
    float deltaTime = 0;    // since the touch last changed
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

// Raw events from a backend, in the order they happened.
struct InputEvent {
    enum class Type { Key, MouseMove, MouseButton, Wheel, TouchDown, TouchMove, TouchUp, TouchCancel, Text, FocusLost };
    Type type = Type::Key;
    KeyCode key = KeyCode::None;
    bool down = false;
    int button = 0;
    int64_t touchId = 0;  // the device's own id for the finger
    Vector2 position;     // pixels, bottom-left origin
    Vector2 wheel;
    std::string text;
};

class Input {
public:
    static Input& Of(Context& context);

    // ---- keys
    bool GetKey(KeyCode key) const { return Has(held_, key); }
    bool GetKeyDown(KeyCode key) const { return Has(down_, key); }
    bool GetKeyUp(KeyCode key) const { return Has(up_, key); }
    bool anyKey() const { return heldCount_ > 0 || mouseHeld_[0] || mouseHeld_[1] || mouseHeld_[2]; }
    bool anyKeyDown() const;
    // Text typed this frame (UTF-8).
    const std::string& inputString() const { return text_; }

    // ---- mouse (buttons 0 left, 1 right, 2 middle)
    Vector3 mousePosition() const { return {mouse_.x, mouse_.y, 0}; }
    Vector2 mouseScrollDelta() const { return wheel_; }
    bool GetMouseButton(int button) const { return ValidButton(button) && mouseHeld_[button]; }
    bool GetMouseButtonDown(int button) const { return ValidButton(button) && mouseDown_[button]; }
    bool GetMouseButtonUp(int button) const { return ValidButton(button) && mouseUp_[button]; }

    // ---- touches (an ended or canceled touch is listed for the one frame it ends in)
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // Index 0..touchCount()-1; out of range gives a default touch with fingerId -1.
    Touch GetTouch(int index) const;
    const std::vector<Touch>& touches() const { return touches_; }
    // The touch with this finger id, or null.
    const Touch* FindTouch(int fingerId) const;
    // Desktop: the left mouse button acts as a finger (id 0 when no other finger is down).
    bool simulateTouchWithMouse = true;

    // ---- axes: "Horizontal" (A/D, arrows) and "Vertical" (S/W, arrows); "Mouse X"/"Mouse Y"
    // give the mouse movement this frame in pixels.
    float GetAxis(std::string_view name) const;
    float GetAxisRaw(std::string_view name) const;

    // ---- fed by the InputSystem
    // Starts a frame: ends last frame's ended touches, clears the per-frame edges, then applies
    // the events. liveTouchIds (when the backend knows them) lists the device fingers still down;
    // a finger missing from it without an end event is canceled.
    void BeginFrame(float dt, const std::vector<InputEvent>& events, const std::vector<int64_t>* liveTouchIds = nullptr);

private:
    using KeySet = std::array<bool, static_cast<size_t>(KeyCode::Count)>;
    static bool Has(const KeySet& s, KeyCode k) {
        auto i = static_cast<size_t>(k);
        return i > 0 && i < s.size() && s[i];
    }
    static bool ValidButton(int b) { return b >= 0 && b < 3; }
    struct Tracked {
        int64_t deviceId;
        Touch touch;
        bool changed = false;      // moved or began this frame
        bool pendingEnd = false;   // ended or canceled in the frame it began; reported next frame
        TouchPhase endPhase = TouchPhase::Ended;
    };
    static constexpr int64_t kMouseFinger = INT64_MIN;

    void ApplyKey(KeyCode k, bool down);
    void ReleaseEverything();
    void TouchDown(int64_t device, Vector2 pos);
    void TouchMove(int64_t device, Vector2 pos);
    void TouchEnd(int64_t device, TouchPhase phase);
    Tracked* FindTracked(int64_t device);
    int FreeFingerId() const;
    void UpdateAxes(float dt);

    KeySet held_{}, down_{}, up_{};
    int heldCount_ = 0;
    std::string text_;
    Vector2 mouse_, mouseDelta_, wheel_;
    bool mouseHeld_[3] = {}, mouseDown_[3] = {}, mouseUp_[3] = {};
    std::vector<Tracked> tracked_;
    std::vector<Touch> touches_;
    float horizontal_ = 0, vertical_ = 0;
};

}  // namespace engine
