#pragma once
// The sandbox inventory of the game window: a call button that opens a window with one tab per
// catalog category and a grid of its objects; a tap creates the object in front of the local
// character. Goods the shop sells stay locked until bought. And the physics playground's guard
// against too many moving bodies.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/catalog/Catalog.h"

namespace engine { class Transform; }
namespace engine::ui { class Button; class Image; class Text; }

namespace game {

// One tile (a tab or an object).
class InventaryItemButton : public engine::Component {
public:
    engine::Ref<engine::ui::Button> button;
    engine::Ref<engine::ui::Image> icon;
    engine::Ref<engine::ui::Text> title;
    engine::Ref<engine::GameObject> lockImg;
    std::string iconName;

    void SetIcon(const std::string& name);
    void SetTitle(const std::string& text);
    void SetLocked();
    bool locked() const;
};

class InventaryWidget : public engine::Component {
public:
    static constexpr float kLockTime = 0.9f;
    static constexpr float kPetLockTime = 3.0f;

    engine::Ref<engine::Transform> categoriesTabsContainer, itemsContainer;
    engine::Ref<engine::GameObject> window, mainCallBtn, loadingLock;
    std::function<InventaryItemButton*(engine::Transform* parent)> TabTemplate, TileTemplate;
    std::vector<engine::Ref<InventaryItemButton>> tabs, items;
    InventoryCategoryType shownCategory = InventoryCategoryType::Props;

    void Show();  // toggles the window
    void CloseWidget();
    void ShawAllInventoryWidgetUI(bool show);
    void ShawInventoryCallBtn(bool show);
    bool opened() const;
    bool lockShown() const;

    void CreateTabs();
    void CreateItems(const InventoryCategory& category);
    void OnItemClick(const InventoryItemInfo& item);

protected:
    void Start() override;
};

// Shown only in the physics playground: 1 s after it starts and every 5 s after, more than 500
// bodies trigger the clean-up, which removes every other sandbox object.
class FunPhysicsWidget : public engine::Component {
public:
    static constexpr int kMaxBodies = 500;
    int lastCount = 0;

    void CheckBodies();
    // Removes the free sandbox objects at even places of the list (the first, the third...):
    // never a character, a held object, a pooled shot or another member's object.
    void OnCleanAllBtn();

protected:
    void Start() override;
};

}  // namespace game
