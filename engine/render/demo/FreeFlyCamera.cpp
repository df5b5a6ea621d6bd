/*
 * Keeps yaw and pitch as its own state, read once from the transform in Start() and written back
 * as a fresh rotation each Update(), so turns made by other code do not last.
 */
#include "engine/render/demo/FreeFlyCamera.h"

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"

namespace engine {

void FreeFlyCamera::Start() {
    Vector3 e = transform().eulerAngles();
    // Maps 350 to -10; otherwise the clamp in Update() would snap such a view to 89.
    pitch_ = e.x > 180 ? e.x - 360 : e.x;
    yaw_ = e.y;
}

void FreeFlyCamera::Update() {
    const Input& in = Input::Of(context());
    // Unscaled time keeps the camera flying when game time is slowed or stopped.
    float dt = context().time().unscaledDeltaTime;
    Vector2 look{};
    if (in.GetMouseButton(1)) look = {in.GetAxisRaw("Mouse X"), in.GetAxisRaw("Mouse Y")};
    if (const Touch* t = in.FindTouch(0); t && t->phase == TouchPhase::Moved && !in.GetMouseButton(1)) look = t->deltaPosition;
    yaw_ += look.x * lookSensitivity;
    pitch_ = Mathf::Clamp(pitch_ - look.y * lookSensitivity, -89.0f, 89.0f);
    transform().SetRotation(Quaternion::Euler(pitch_, yaw_, 0));

    // One wheel step changes speed by a tenth, such as 12 to 13.2.
    if (in.mouseScrollDelta().y != 0) speed = Mathf::Clamp(speed * (1 + 0.1f * in.mouseScrollDelta().y), 1.0f, 200.0f);
    float up = (in.GetKey(KeyCode::E) ? 1.0f : 0.0f) - (in.GetKey(KeyCode::Q) ? 1.0f : 0.0f);
    Vector3 move = transform().forward() * in.GetAxisRaw("Vertical") + transform().right() * in.GetAxisRaw("Horizontal") +
                   Vector3::up() * up;
    float s = speed * (in.GetKey(KeyCode::LeftShift) ? 3.0f : 1.0f);
    transform().SetPosition(transform().position() + move * (s * dt));
}

}  // namespace engine
