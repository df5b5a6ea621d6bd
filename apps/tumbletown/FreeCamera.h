#pragma once
// A debug camera for looking at any map (--free-camera): WASD to fly, Q/E down and up, Shift to
// go fast, the wheel for speed; drag with a mouse button or a finger, or hold the arrow keys, to
// look around. While it flies the keys and the mouse are its alone: the character stays put.
#include "engine/core/Component.h"

namespace tumbletown {

class FreeCamera : public engine::Component {
public:
    FreeCamera() = default;
    FreeCamera(const FreeCamera&) = default;
    float speed = 12;              // metres per second
    float lookSensitivity = 0.2f;  // degrees per pixel dragged
    float turnRate = 90;           // degrees per second on the arrow keys

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    float yaw_ = 0, pitch_ = 0;
};

}  // namespace tumbletown
