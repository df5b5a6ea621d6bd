#pragma once
// The content catalog: every list the game shows, sells or spawns, the team colours, and the
// player's experience and level. One per process, created by the start scene and kept across
// scene loads; 0.1 s after it starts it numbers the spawnable objects and raises TemplatesLoaded.
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Sequence.h"
#include "game/catalog/Catalog.h"

namespace engine { class Context; }

namespace game {

class DataModel : public engine::Component, public CatalogContent {
public:
    static constexpr int kLevelCount = 81;
    static constexpr std::array<int, kLevelCount> kPlayerExpLevels = {
        30, 60, 100, 150, 210, 240, 310, 400, 470, 550, 650, 750, 850, 1000, 1100, 1250, 1400,
        1500, 1650, 1800, 2000, 2300, 2500, 2700, 3000, 3250, 3400, 3600, 3800, 4000, 4200, 4500,
        4700, 5000, 5250, 5500, 5750, 6000, 6250, 6500, 6750, 7000, 7250, 7500, 7750, 8000, 8250,
        8500, 8750, 9000, 9250, 9500, 9750, 10000, 10250, 10500, 10750, 11000, 11250, 11500,
        11750, 12000, 12250, 12500, 12750, 13000, 14000, 15000, 16000, 17000, 18000, 20000,
        21500, 23000, 24500, 26000, 27500, 29000, 30500, 32000, 33500};

    DataModel() = default;
    explicit DataModel(CatalogContent content) : CatalogContent(std::move(content)) {}

    std::array<int, kLevelCount> playerExpLevels = kPlayerExpLevels;

    static DataModel* instance();

    // ---- process-wide state
    static bool isIOS();
    static bool isAndroid();
    // True only on the first start after installation.
    static bool isFirstLaunch();
    static bool isTemplatesLoaded();
    static engine::Event<>& TemplatesLoaded();
    static engine::Event<int>& LoagingProgress();
    // The same for a given context (components use their own).
    static bool isTemplatesLoaded(engine::Context& ctx);
    static engine::Event<>& TemplatesLoaded(engine::Context& ctx);
    static engine::Event<int>& LoagingProgress(engine::Context& ctx);

    // ---- lookups (null when nothing matches)
    // Skins first, then Skins2, else the first of Skins (null only when Skins is empty).
    const SkinData* GetSkinById(std::string_view id) const;
    const CatalogEntry* GetHatById(std::string_view id) const;
    const CatalogEntry* GetShoesById(std::string_view id) const;
    const CatalogEntry* GetEyeById(std::string_view id) const;
    const CatalogEntry* GetSmileById(std::string_view id) const;
    const WeaponEntry* GetWeaponById(std::string_view id) const;
    const WheelItem* GetWheelByType(WheelType type) const;
    // Maps, then ZombieMaps; the physics playground's list is not searched.
    const Map* GetMap(MapID id) const;
    // The icon name; empty for TeamID::None.
    std::string TeamIcon(TeamID team) const;
    const InventoryCategory* GetInvCategory(InventoryCategoryType type) const;
    const InventoryItemInfo* GetPetByShopId(std::string_view shopID) const;
    const CatalogEntry* GetGuardByShopId(std::string_view shopID) const;
    const InventoryItemInfo* GetInvObjectByShopId(std::string_view shopID) const;
    // "" when no bodyguard has that id.
    std::string BodyguardTemplateName(std::string_view guardId) const;
    // The shop record of any buyable thing (skins, wearables, weapons, bodyguards, inventory).
    const ShopItem* GetShopItemById(std::string_view id) const;
    // The items of the category at index 1 (empty when there is none).
    const std::vector<InventoryItemInfo>& Vehicles() const;

    // ---- experience and levels
    static int PlayerExp();
    // Stores PlayerExp + val and tells nobody (StatisticsManager::AddExp tells the listeners).
    static void AddExp(int val);
    // 1-based: the smallest i with exp < threshold i-1; 81 from 33,500 on.
    static int LevelForExp(int exp);
    int PlayerLevelIndex() const;
    int CurrentLevelMaxExp() const;

    // ---- platform
    // The three characters after the first "-" of the system description, as a number; 0 when
    // there is none. Cached once read.
    static int AndroidApiLevel();
    static int ParseAndroidApiLevel(std::string_view osDescription);

    // ---- loading
    void UpdateInventoryItemsList();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Sequence LoadAfterDelay();
    void RunLoadingStep();
    template <class List>
    static void Index(const List& list, std::unordered_map<std::string, size_t>& into);

    bool duplicate_ = false;
    std::vector<InventoryItemInfo> noItems_;
    std::unordered_map<std::string, size_t> hats_, shoes_, eyes_, smiles_;
};

// Run settings the catalog asks of the application at start; the platform layer applies them.
struct AppRunSettings {
    bool runInBackground = false;
    int targetFrameRate = -1;
    bool neverSleep = false;
};

}  // namespace game
