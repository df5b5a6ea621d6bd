/*
 * Turns a drag, or the keyboard axes, into a move vector for one listener. OnTouchDown records
 * where the drag starts and shows the base there; Update then follows the finger or mouse, moves
 * the knob and sends the output until OnTouchUp sends zero and hides the base. Start has to run
 * first, since it measures the base width that scales the drag.
 */
#include "game/controls/JoystickController.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/controls/GameInputController.h"

namespace game {

using engine::Vector2;

// The direction is d / len and the length is len squared over k0, capped at 1. With a base 100
// pixels wide k0 is 10000, so a drag of (30, 40) has length 50, k = 2500 / 10000 = 0.25 and the
// output (0.15, 0.2). A k0 of zero, as without a base, gives no output.
Vector2 JoystickController::Output(Vector2 d, float k0) {
    const float len = d.magnitude();
    if (!(len > kMinDrag) || !(k0 > 0)) return {};
    const float k = std::min(1.0f, std::max(0.0f, d.sqrMagnitude() / k0));
    return d * (k / len);
}

void JoystickController::Start() {
    // The layout must be current before the base's width is read below.
    engine::ui::Canvas::ForceUpdateCanvases(context());
    const float scale = canvas ? canvas->scaleFactor() : 1.0f;
    const float width = joystickRect ? joystickRect->size().x : 0.0f;
    // Drags are in screen pixels, so the width is scaled to them first: a width of 150 at scale 2
    // gives 300 * 300 = 90000.
    k0_ = (scale * width) * (scale * width);
    if (joystickRect) joystickRect->gameObject().SetActive(false);
}

void JoystickController::OnTouchDown() {
    engine::Input& in = engine::Input::Of(context());
    if (!IsTouchDevice(context())) {
        isActive_ = true;
        const engine::Vector3 m = in.mousePosition();
        touchStartPos_ = touchCurrentPos_ = {m.x, m.y};
    } else if (!isActive_) {
        // Takes the first touch that began this frame inside the area and remembers its finger.
        // While the stick is held this search is skipped, so a second finger cannot take it over.
        for (const engine::Touch& t : in.touches()) {
            if (t.phase != engine::TouchPhase::Began) continue;
            if (joystickSensestiveArea && !joystickSensestiveArea->ContainsScreenPoint(t.position)) continue;
            touchStartPos_ = touchCurrentPos_ = t.position;
            fingerId_ = t.fingerId;
            isActive_ = true;
            break;
        }
    }
    if (!isActive_) return;
    if (joystickRect) {
        joystickRect->gameObject().SetActive(true);
        if (joystickSensestiveArea) {
            // Anchored at the area's pivot, so the local point is the anchored position.
            joystickRect->SetAnchors(joystickSensestiveArea->pivot, joystickSensestiveArea->pivot);
            joystickRect->anchoredPosition = joystickSensestiveArea->ScreenToLocal(touchStartPos_);
        }
    }
    if (joystickPoint) joystickPoint->anchoredPosition = {};
}

void JoystickController::OnTouchUp() {
    isActive_ = false;
    fingerId_ = -1;
    // Sent at once, so the listener does not keep the last direction until the next Update.
    Send({});
    if (joystickPoint) joystickPoint->anchoredPosition = {};
    if (joystickRect) joystickRect->gameObject().SetActive(false);
}

void JoystickController::PlaceKnob(Vector2 p) {
    if (!joystickPoint || !joystickRect) return;
    engine::ui::Canvas::ForceUpdateCanvases(context());
    joystickPoint->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    // ScreenToLocal measures from the base's pivot, but the knob is anchored at its centre. With a
    // pivot of (0, 0) and a size of 200 the centre is local (100, 100); the offset of -100 on both
    // axes brings it to zero.
    const Vector2 pivotOffset{(joystickRect->pivot.x - 0.5f) * joystickRect->size().x,
                              (joystickRect->pivot.y - 0.5f) * joystickRect->size().y};
    joystickPoint->anchoredPosition = joystickRect->ScreenToLocal(p) + pivotOffset;
}

void JoystickController::Send(Vector2 v) {
    if (myInputListener) myInputListener->SetDelta(v);
}

void JoystickController::Update() {
    engine::Input& in = engine::Input::Of(context());
    const bool touch = IsTouchDevice(context());
    if (isActive_) {
        if (touch) {
            const engine::Touch* t = in.FindTouch(fingerId_);
            // A finger lost without a pointer-up lets go of the stick, so the character stops.
            if (!t || t->phase == engine::TouchPhase::Canceled) {
                OnTouchUp();
                return;
            }
            touchCurrentPos_ = t->position;
        } else {
            const engine::Vector3 m = in.mousePosition();
            touchCurrentPos_ = {m.x, m.y};
        }
        PlaceKnob(touchCurrentPos_);
        Send(Output(touchCurrentPos_ - touchStartPos_, k0_));
    } else if (touch) {
        Send({});
    } else {
        // With no mouse drag under way the keyboard axes go out directly, without the squared
        // curve of Output.
        delta_ = {in.GetAxis("Horizontal"), in.GetAxis("Vertical")};
        Send(delta_);
    }
}

}  // namespace game
