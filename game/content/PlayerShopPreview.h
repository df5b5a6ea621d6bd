#pragma once
// The shop's stage in the menu scene: the preview character the player dresses, the stands where
// vehicles, pets and bodyguards are shown as still models, the camera stations and the extra
// camera for the stands. BuildShopStage makes all of it and links it to the shop's screen.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/shop/ShopController.h"

namespace engine { class Animator; class Camera; class Context; class GameObject; class RenderTexture; class Transform; }

namespace game {

class PlayerClothingManager;
class ShopScreen;

// The stands' layer: only the extra camera draws it.
inline constexpr int kShopStandLayer = 12;
inline constexpr const char* kShopStandLayerName = "Vehicles";
// The tiles' pictures are taken far below the stage, on a layer of their own.
inline constexpr int kShopIconLayer = 13;
inline constexpr const char* kShopIconLayerName = "ShopIcons";

// A still copy of a template: its looks stay, its rigid bodies are held still, everything that
// would drive, fly, think, collide or be streamed is switched off before it ever runs. Null when
// there is no such template.
engine::GameObject* InertCopy(engine::Context& ctx, const std::string& templateName, engine::Transform* parent);

// Takes each good's picture once: a copy of its model in front of a camera of its own that draws
// into the picture for one frame. The pictures are kept for the scene's life.
class ShopIconStudio : public engine::Component, public IShopIcons {
public:
    static constexpr int kIconWidth = 144, kIconHeight = 88;

    std::shared_ptr<engine::Texture> IconFor(const ShopItem& item, ProductMode mode) override;
    size_t pictures() const { return icons_.size(); }

protected:
    void Update() override;

private:
    struct Shot {
        engine::Ref<engine::GameObject> model, camera;
        int64_t frame = 0;
    };
    // The model of a good as its tab shows it, or null.
    engine::GameObject* ModelFor(const ShopItem& item, ProductMode mode, engine::Transform* parent);
    std::unordered_map<std::string, std::shared_ptr<engine::RenderTexture>> icons_;
    std::vector<Shot> shots_;
    int spot_ = 0;
};

class PlayerShopPreview : public engine::Component, public IShopPreview {
public:
    engine::Ref<PlayerClothingManager> playerClothingManager;
    engine::Ref<engine::Animator> animator;
    // Stands and what stands on them.
    engine::Ref<engine::Transform> shopCarPivot, petPivot, guardPivot;
    engine::Ref<engine::GameObject> shopCarHolder, guardHolder;
    engine::Ref<engine::GameObject> weaponModel;  // the tried or stored weapon's hand model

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
    engine::GameObject* StandCopy(const std::string& templateName, engine::Transform* stand, float scale);
    void RemoveModel(engine::Ref<engine::GameObject>& holder);
    void ShowCharacter(bool show);
};

// The main menu shows the stage too, with the preview standing right of its buttons: while the
// main menu or the shop is up the menu's flat backdrop is hidden, and on each return to the main
// menu the camera and the preview take their main-menu places.
class MainMenuStage : public engine::Component {
public:
    engine::Ref<engine::GameObject> backdrop;
    engine::Ref<engine::Transform> cameraPoint, previewRoot;
    engine::Ref<PlayerShopPreview> preview;

protected:
    void LateUpdate() override;

private:
    engine::Ref<engine::Component> shownScreen_;
};

// Builds the stage into the current (menu) scene: a camera tagged "MainCamera", the light, the
// floor, the preview, the stands and stations; and hands them to the screen and its controller.
PlayerShopPreview* BuildShopStage(engine::Context& ctx, ShopScreen& screen);

}  // namespace game
