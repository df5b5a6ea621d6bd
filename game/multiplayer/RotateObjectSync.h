#pragma once
// Spins an object about the world's vertical axis through its own position, the same way on
// every member; nothing is sent, each member turns its own copy.
#include "engine/core/Component.h"

namespace game {

class RotateObjectSync : public engine::Component {
public:
    float speed = 30;  // degrees per second

protected:
    void Update() override;
};

}  // namespace game
