#pragma once
// What the content catalog holds: everything the game can show, sell or spawn. Loaded from
// data/catalog/*.json at start (CatalogLoader.h) and handed to the DataModel of the start scene.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "game/core/GameTypes.h"
#include "game/catalog/ShopItem.h"

namespace game {

enum class InventoryCategoryType : int {
    Props = 0, Vehicles = 1, Buildings = 2, Pets = 3, Memes = 4, OtherVehicles = 5, Food = 6,
};
inline constexpr int kInventoryCategoryTypeCount = 7;

enum class WheelType : int {
    Wheel1 = 0, Wheel2 = 1, Wheel3 = 2, Wheel4 = 3, Wheel5 = 4, Wheel6 = 5,
    WheelStockCar = 6, WheelMonster = 7, WheelToon1 = 8, NotVis = 9, WoodWheel = 10,
};
inline constexpr int kWheelTypeCount = 11;

enum class MeshType : int { Ball = 0, Cube = 1, Disk = 2, Mesh = 3 };
enum class WeaponClass : int { Gun = 0, Melee = 1 };
enum class WeaponMenuCategory : int { Cat1 = 0, Cat2 = 1 };

// A sellable thing shown by a template (a hat, shoes, eyes, a smile, a bodyguard).
struct CatalogEntry {
    ShopItem shopItem;
    std::string templateName;
};

// A skin: the body's look.
struct SkinData {
    ShopItem shopItem;
    std::string templateName;
    std::string texture;       // ball body picture
    bool canWearEyes = true;
    bool canWearSmile = true;
    bool canWearHat = true;
    MeshType meshType = MeshType::Ball;
    std::string meshSkin;      // body model; may be empty
};

struct WeaponEntry {
    ShopItem shopItem;
    std::string templateName;
    std::string kind;          // pistol, rifle, shotgun, sniper, machinegun, melee, launcher, ...
    WeaponClass weaponClass = WeaponClass::Gun;
    WeaponMenuCategory weaponMenuCategory = WeaponMenuCategory::Cat1;
};

// One spawnable object of an inventory category. The catalog fills id, categoryId, category
// and _templateName once it has loaded.
struct InventoryItemInfo {
    std::string objectName;    // the template's object name
    int order = 0;             // inventory panel order, highest first
    bool hasShopItem = false;  // bought in the shop (vehicles, pets) or free to spawn
    ShopItem shopItem;
    std::string itemIcon;
    uint8_t id = 0;
    uint8_t categoryId = 0;
    InventoryCategoryType category = InventoryCategoryType::Props;
    std::string _templateName;
};

struct InventoryCategory {
    uint8_t id = 0;
    InventoryCategoryType categoryType = InventoryCategoryType::Props;
    std::string icon;
    std::string name;
    std::vector<InventoryItemInfo> items;
};

struct WheelItem {
    WheelType type = WheelType::Wheel1;
    std::string templateName;
};

struct Map {
    MapID mapID = MapID::MilitaryBase;
    std::string name;
    std::string icon;
    float order = 0;           // lists are sorted by it, highest first
    bool isZombie = false;
};

struct CatalogContent {
    std::string privacyPolicyUrl;
    std::vector<InventoryCategory> InventoryCategories;
    std::vector<SkinData> Skins;
    std::vector<SkinData> Skins2;
    std::vector<CatalogEntry> Hats;
    std::vector<CatalogEntry> Shoes;
    std::vector<CatalogEntry> Eyes;
    std::vector<CatalogEntry> Smiles;
    std::vector<WeaponEntry> Weapons;
    std::vector<WheelItem> Wheels;
    std::vector<Map> Maps;
    std::vector<Map> ZombieMaps;
    std::vector<Map> FunPhysicsMaps;
    std::vector<CatalogEntry> Bodyguards;
    engine::Color teamA_Color{0.2f, 0.45f, 1.0f, 1.0f};
    engine::Color teamB_Color{1.0f, 0.25f, 0.2f, 1.0f};
    std::string teamA_Icon;
    std::string teamB_Icon;
};

std::string_view InventoryCategoryTypeName(InventoryCategoryType type);
std::string_view WheelTypeName(WheelType type);

}  // namespace game
