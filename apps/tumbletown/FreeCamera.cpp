/*
 * Flies a debug camera from keyboard, mouse and touch, and holds the desktop input for as long as
 * it is enabled. Start takes the angles from the transform; from then on Update keeps pitch and
 * yaw itself and rebuilds the rotation from them, so roll stays zero.
 */
#include "apps/tumbletown/FreeCamera.h"

#include "engine/core/Context.h"
#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "game/controls/GameInputController.h"

namespace tumbletown {

using engine::KeyCode;

void FreeCamera::OnEnable() { game::SetDesktopInputTaken(context(), true); }
void FreeCamera::OnDisable() { game::SetDesktopInputTaken(context(), false); }

void FreeCamera::Start() {
    engine::Vector3 e = transform().eulerAngles();
    // Brings angles above 180 below zero: 350 becomes -10, which the clamp in Update would
    // otherwise turn into 89.
    pitch_ = e.x > 180 ? e.x - 360 : e.x;
    yaw_ = e.y;
}

void FreeCamera::Update() {
    const engine::Input& in = engine::Input::Of(context());
    // Unscaled time keeps the camera moving while game time is slowed or stopped.
    const float dt = context().time().unscaledDeltaTime;
    auto key = [&](KeyCode k) { return in.GetKey(k) ? 1.0f : 0.0f; };

    engine::Vector2 look{};
    if (in.GetMouseButton(1) || in.GetMouseButton(2)) look = {in.GetAxisRaw("Mouse X"), in.GetAxisRaw("Mouse Y")};
    else if (const engine::Touch* t = in.FindTouch(0); t && t->phase == engine::TouchPhase::Moved) look = t->deltaPosition;
    // A drag is already an amount per frame; only the arrow keys' rate needs dt.
    yaw_ += look.x * lookSensitivity + (key(KeyCode::RightArrow) - key(KeyCode::LeftArrow)) * turnRate * dt;
    pitch_ -= look.y * lookSensitivity + (key(KeyCode::UpArrow) - key(KeyCode::DownArrow)) * turnRate * dt;
    pitch_ = engine::Mathf::Clamp(pitch_, -89.0f, 89.0f);
    transform().SetRotation(engine::Quaternion::Euler(pitch_, yaw_, 0));

    if (in.mouseScrollDelta().y != 0)
        speed = engine::Mathf::Clamp(speed * (1 + 0.1f * in.mouseScrollDelta().y), 1.0f, 200.0f);
    // The letters only: the arrows turn.
    const float ahead = key(KeyCode::W) - key(KeyCode::S);
    const float side = key(KeyCode::D) - key(KeyCode::A);
    const float up = key(KeyCode::E) - key(KeyCode::Q);
    engine::Vector3 move = transform().forward() * ahead + transform().right() * side + engine::Vector3::up() * up;
    const float s = speed * (in.GetKey(KeyCode::LeftShift) ? 3.0f : 1.0f);
    transform().SetPosition(transform().position() + move * (s * dt));
}

}  // namespace tumbletown
