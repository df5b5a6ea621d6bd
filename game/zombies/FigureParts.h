#pragma once
// Zombies and bodyguards are built from primitives the same way: a named child at a local pose.
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/Vector3.h"

namespace game {

inline engine::GameObject* FigurePart(engine::Context& ctx, engine::GameObject* parent, const char* name,
                                      engine::Vector3 pos, engine::Vector3 euler = {},
                                      engine::Vector3 scale = {1, 1, 1}) {
    engine::GameObject* go = ctx.CreateGameObject(name, &parent->transform());
    go->transform().SetLocalPosition(pos);
    go->transform().SetLocalEulerAngles(euler);
    go->transform().SetLocalScale(scale);
    return go;
}

}  // namespace game
