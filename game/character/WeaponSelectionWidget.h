#pragma once
// The weapon button: shows the ammunition and the current weapon's icon, and opens the list of
// owned weapons. The list is read from the weapon set when it opens, so weapons bought or picked
// up since show at once; until a weapon set exists the list is empty.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"

namespace engine { class Transform; }
namespace engine::ui { class Button; class Text; }

namespace game {

struct OwnedWeapon {
    int shopId = 0;
    engine::ui::SpritePtr icon;  // the shop icon
};

class WeaponSelectionWidget : public engine::Component {
public:
    static WeaponSelectionWidget* instance();

    engine::Ref<engine::ui::Text> ammoCountLabel, magazineCapacityLabel, totalLabel;
    engine::Ref<engine::ui::Image> weaponIcon;
    engine::Ref<engine::GameObject> scroll;          // the list, hidden while closed
    engine::Ref<engine::Transform> scollContent;     // parent of the list's buttons
    engine::Ref<engine::ui::Button> ownButton;       // the widget's own button
    // Makes one list button with an image under the parent; unset, a plain round button.
    std::function<engine::ui::Button*(engine::Transform* parent)> weaponSelectionButtonTemplate;
    std::vector<engine::Ref<engine::ui::Button>> btns;

    // The local character's owned weapons, in order (the weapon set supplies it).
    std::function<std::vector<OwnedWeapon>()> activeGuns;
    // A pick from the list: the local character selects the weapon by its shop id.
    engine::Event<int> SelectWeapon;

    void SetAmmoCount(int ammoCount, int magazineCount, int totalAmmoCount);
    void SetWeaponIcon(engine::ui::SpritePtr icon);
    void OnClickMe();
    void UpdateBoughtGunsList();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void ShowOwnButton(bool show);
};

// Marks the widget's screen area; no behaviour.
class WeaponSelectionWidgetRect : public engine::Component {};

}  // namespace game
