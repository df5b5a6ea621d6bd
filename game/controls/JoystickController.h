#pragma once
// The floating joystick on the left: a touch that starts inside the sensitive area puts the base
// under the finger, and the drag from there is the move direction. The output grows with the
// square of the drag and is full at a drag of one base width; the knob follows the finger freely.
#include "engine/core/Component.h"
#include "engine/core/Vector2.h"

namespace engine::ui { class Canvas; class RectTransform; }

namespace game {

class IJoystickListener {
public:
    virtual ~IJoystickListener() = default;
    virtual void SetDelta(engine::Vector2 delta) = 0;
};

class JoystickController : public engine::Component {
public:
    // Below this drag length the output is zero (no direction to take).
    static constexpr float kMinDrag = 1e-5f;

    IJoystickListener* myInputListener = nullptr;
    engine::Ref<engine::ui::RectTransform> joystickPoint;           // the knob
    engine::Ref<engine::ui::RectTransform> joystickRect;            // the base, hidden while idle
    engine::Ref<engine::ui::RectTransform> joystickSensestiveArea;  // where a touch may start it
    engine::Ref<engine::ui::Canvas> canvas;

    // Bound to the sensitive area's pointer down and up.
    void OnTouchDown();
    void OnTouchUp();
    void StopActions() { OnTouchUp(); }

    // The output for a drag d (screen pixels) on a base whose width squared (pixels) is k0.
    static engine::Vector2 Output(engine::Vector2 d, float k0);

    bool isActive() const { return isActive_; }
    int fingerId() const { return fingerId_; }
    float k0() const { return k0_; }
    engine::Vector2 touchStartPos() const { return touchStartPos_; }

protected:
    void Start() override;
    void Update() override;

private:
    void PlaceKnob(engine::Vector2 screenPoint);
    void Send(engine::Vector2 v);

    engine::Vector2 touchStartPos_, touchCurrentPos_, delta_;
    bool isActive_ = false;
    float k0_ = 0;
    int fingerId_ = -1;
};

}  // namespace game
