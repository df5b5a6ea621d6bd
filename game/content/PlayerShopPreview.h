#pragma once
// The shop's stage in the menu scene: the preview character the player dresses, the stands where
// vehicles, pets and bodyguards are shown as still models, the camera stations and the extra
// camera for the stands. BuildShopStage makes all of it and links it to the shop's screen.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/shop/ShopController.h"

namespace engine { class Animator; class Context; class GameObject; class Transform; }

namespace game {

class PlayerClothingManager;
class ShopScreen;

// The stands' layer: only the extra camera draws it.
inline constexpr int kShopStandLayer = 12;
inline constexpr const char* kShopStandLayerName = "Vehicles";

class PlayerShopPreview : public engine::Component, public IShopPreview {
public:
    engine::Ref<PlayerClothingManager> playerClothingManager;
    engine::Ref<engine::Animator> animator;
    // Stands and what stands on them.
    engine::Ref<engine::Transform> shopCarPivot, petPivot, guardPivot;
    engine::Ref<engine::GameObject> shopCarHolder, guardHolder;

    // IShopPreview
    void WearWeapons(const std::string& id) override;
    void ApplySkin(const std::string& id) override;
    void WearHat(const std::string& id) override;
    void WearShoes(const std::string& id) override;
    void WearEyes(const std::string& id) override;
    void WearSmile(const std::string& id) override;
    void WealLastClothing() override;
    void DisplayVehicle(const ShopItem& item) override;
    void DisplayPet(const ShopItem& item) override;
    void DisplayBodyguard(const ShopItem& item) override;
    void RemoveStandModel() override;
    void RemoveGuardModel() override;
    bool HasStandModel() const override { return shopCarHolder.get() != nullptr; }
    bool HasGuardModel() const override { return guardHolder.get() != nullptr; }
    void SenAnimStateForShop() override;
    void SenAnimStateForMainMenu();

protected:
    void Start() override;

private:
    // A still copy of a template on a stand: everything that would drive, fly, think, collide or
    // be streamed is switched off; only its looks stay. Null when there is no such template.
    engine::GameObject* StandCopy(const std::string& templateName, engine::Transform* stand, float scale);
    void RemoveModel(engine::Ref<engine::GameObject>& holder);
    void ShowCharacter(bool show);
};

// Builds the stage into the current (menu) scene: a camera tagged "MainCamera", the light, the
// floor, the preview, the stands and stations; and hands them to the screen and its controller.
PlayerShopPreview* BuildShopStage(engine::Context& ctx, ShopScreen& screen);

}  // namespace game
