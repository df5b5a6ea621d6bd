#pragma once
// The weapon button: shows the ammunition and the current weapon's icon, and opens the list of
// owned weapons; a second press closes it. The list is read each time it opens, so weapons
// bought or picked up since show at once: from the weapon set once one supplies it, until then
// the catalog's weapons the player owns. With nothing to list the button opens no panel.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"

namespace engine { class Transform; }
namespace engine::ui { class Button; class Text; }

namespace game {

struct OwnedWeapon {
    std::string id;              // the shop id
    std::string name;            // shown on the list's button
    engine::ui::SpritePtr icon;  // the shop icon; may be empty
};

class WeaponSelectionWidget : public engine::Component {
public:
    static WeaponSelectionWidget* instance();

    engine::Ref<engine::ui::Text> ammoCountLabel, magazineCapacityLabel, totalLabel;
    engine::Ref<engine::ui::Image> weaponIcon;
    engine::Ref<engine::GameObject> scroll;          // the list, hidden while closed
    engine::Ref<engine::Transform> scollContent;     // parent of the list's buttons
    engine::Ref<engine::ui::Button> ownButton;       // the widget's own button
    // Makes one list button under the parent; unset, a plain button with the weapon's name.
    std::function<engine::ui::Button*(engine::Transform* parent, const OwnedWeapon& weapon)>
        weaponSelectionButtonTemplate;
    std::vector<engine::Ref<engine::ui::Button>> btns;
    // Above 0, the list's panel is as tall as its rows, up to this (canvas units), so a short
    // list is not a tall empty panel; past it the list scrolls.
    float listMaxHeight = 0;

    // The local character's owned weapons, in order (the weapon set supplies it).
    std::function<std::vector<OwnedWeapon>()> activeGuns;
    // A pick from the list or a number key: the local character selects the weapon by shop id.
    engine::Event<std::string> SelectWeapon;

    void SetAmmoCount(int ammoCount, int magazineCount, int totalAmmoCount);
    // The labels from the local character's current weapon: the rounds in the magazine and in
    // reserve, "∞" for a weapon that needs none, nothing without a weapon. The weapon events
    // call it; so does the first frame that finds a weapon the events came too early for.
    void ShowLocalWeapon();
    // What the button shows now (tests and the headless summary read them).
    std::string ammoText() const;
    std::string reserveText() const;
    void SetWeaponIcon(engine::ui::SpritePtr icon);
    // Opens the list, or closes it when it is open.
    void OnClickMe();
    void UpdateBoughtGunsList();
    void CloseList();
    bool isListOpen() const;
    // The weapon at this place of the owned list (the number keys); nothing past its end.
    void SelectOwnedWeapon(size_t index);

    // activeGuns when set, else the catalog's weapons that are bought (free ones included).
    std::vector<OwnedWeapon> OwnedWeapons() const;

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void FitListToRows();
    engine::Ref<engine::Component> shownWeapon_;  // the weapon the labels were last read from
    engine::EventToken ammoToken_, changedToken_;
    bool subscribed_ = false;
};

// Marks the widget's screen area; no behaviour.
class WeaponSelectionWidgetRect : public engine::Component {};

}  // namespace game
