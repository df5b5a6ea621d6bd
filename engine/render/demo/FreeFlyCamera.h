#pragma once
// A debug camera that flies anywhere: WASD or the arrows to move, Q/E down and up, Shift to go
// fast, the wheel to change speed; drag with the right mouse button or one finger to look around.
#include "engine/core/Component.h"

namespace engine {

class FreeFlyCamera : public Component {
public:
    FreeFlyCamera() = default;
    FreeFlyCamera(const FreeFlyCamera&) = default;
    float speed = 12;            // units per second
    float lookSensitivity = 0.2f;  // degrees per pixel

protected:
    void Start() override;
    void Update() override;

private:
    float yaw_ = 0, pitch_ = 0;
};

}  // namespace engine
