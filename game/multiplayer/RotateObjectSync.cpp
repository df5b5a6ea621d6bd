/*
 * Turns the object in place a little each frame, scaled by frame time: at speed 30, a 0.1 s frame
 * adds 3 degrees.
 */
#include "game/multiplayer/RotateObjectSync.h"

#include "engine/core/Context.h"
#include "engine/core/Transform.h"

namespace game {

void RotateObjectSync::Update() {
    engine::Transform& t = transform();
    t.RotateAround(t.position(), engine::Vector3::up(), context().time().deltaTime * speed);
}

}  // namespace game
