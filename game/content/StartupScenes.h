#pragma once
// The start scene ("LoadingScene": the process-wide managers and the loading overlay, then on to
// the menu once the catalog has loaded) and the menu scene ("MainMenu": the coin store).
#include <memory>
#include <string>

#include "game/catalog/Catalog.h"
#include "game/core/GameTypes.h"

namespace engine { class Context; }

namespace game {

struct StartupConfig {
    std::shared_ptr<const CatalogContent> catalog;  // null: an empty catalog
    bool isDevelopmentBuild = false;
    std::string devPurchaseId;  // see StorageController::devPurchaseId
};

void RegisterStartupScenes(engine::Context& ctx, StartupConfig config);

}  // namespace game
