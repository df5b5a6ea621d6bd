#include "game/content/Templates.h"

#include "engine/core/Context.h"
#include "engine/network/NetworkView.h"
#include "game/character/CharacterMotor.h"

namespace game {

namespace {

// The character as a skeleton: its root, network view and motor. The body, arms, pivots and
// the capsule mover join with the character's own work.
engine::GameObject* BuildPlayer(engine::Context& ctx) {
    engine::GameObject* root = ctx.CreateGameObject("PlayerPrefab");
    root->SetTag("Player");
    auto* view = root->AddComponent<engine::NetworkView>();
    view->Observe(root->AddComponent<CharacterMotor>());
    return root;
}

}  // namespace

void RegisterGameTemplates(engine::Context& ctx) { ctx.RegisterTemplate(kPlayerPrefab, BuildPlayer); }

}  // namespace game
