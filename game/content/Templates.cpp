#include "game/content/Templates.h"

#include "engine/core/Context.h"
#include "game/character/PlayerGhost.h"
#include "game/content/PlayerTemplate.h"
#include "game/core/DataRoot.h"
#include "game/weapons/BulletTemplates.h"

namespace game {

void RegisterGameTemplates(engine::Context& ctx, const std::string& dataRoot) {
    if (ctx.layers().LayerToName(kPlayerLayer).empty()) ctx.layers().SetLayerName(kPlayerLayer, kPlayerLayerName);
    LoadCharacterAssets(ctx, dataRoot.empty() ? FindDataRoot(ExecutableDir(), {}) : dataRoot);
    ctx.RegisterTemplate(kPlayerPrefab, BuildPlayer);
    ctx.RegisterTemplate(kPlayerGhostTemplate, BuildPlayerGhost);
    RegisterWeaponTemplates(ctx);
}

}  // namespace game
