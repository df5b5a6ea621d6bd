/*
 * Registers the character, ghost, weapon, vehicle, aircraft, sandbox, zombie and bodyguard
 * templates in one call. The data folder is settled first, because the character assets and the
 * vehicle and aircraft templates are read with it.
 */
#include "game/content/Templates.h"

#include "engine/core/Context.h"
#include "engine/network/NetworkService.h"
#include "game/character/PlayerGhost.h"
#include "game/content/AircraftTemplates.h"
#include "game/content/PlayerTemplate.h"
#include "game/content/VehicleTemplates.h"
#include "game/core/DataRoot.h"
#include "game/sandbox/SandboxTemplates.h"
#include "game/weapons/BulletTemplates.h"
#include "game/weapons/SpecialWeapons.h"
#include "game/zombies/BodyguardTemplates.h"
#include "game/zombies/ZombieTemplates.h"

namespace game {

void RegisterGameTemplates(engine::Context& ctx, const std::string& dataRoot) {
    // A layer name that is already set is kept.
    if (ctx.layers().LayerToName(kPlayerLayer).empty()) ctx.layers().SetLayerName(kPlayerLayer, kPlayerLayerName);
    const std::string root = dataRoot.empty() ? FindDataRoot(ExecutableDir(), {}) : dataRoot;
    // BuildPlayer reads these assets whenever it runs, so they are loaded before its template is
    // registered. With an empty root this logs an error and leaves them empty: the character then
    // has no controller, pose or weapons.
    LoadCharacterAssets(ctx, root);
    ctx.RegisterTemplate(kPlayerPrefab, BuildPlayer);
    // A player's character is its player's alone: nobody may ask for it or take it over
    // (docs/protocol.md has the table for every networked template).
    engine::SetNetworkOwnership(ctx, kPlayerPrefab, net::OwnershipMode::Fixed);
    ctx.RegisterTemplate(kPlayerGhostTemplate, BuildPlayerGhost);
    RegisterWeaponTemplates(ctx);
    RegisterSpecialWeaponTemplates(ctx);
    if (!root.empty()) RegisterVehicleTemplates(ctx, root);
    if (!root.empty()) RegisterAircraftTemplates(ctx, root);
    RegisterSandboxTemplates(ctx);
    zombies::RegisterZombieTemplates(ctx);
    RegisterBodyguardTemplates(ctx);
}

}  // namespace game
