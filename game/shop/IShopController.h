#pragma once
// What the coin store needs from the menu's shop on the first start of a process. The shop
// component implements it; LocalStore finds it among the scene's components.
namespace game {

class IShopController {
public:
    virtual ~IShopController() = default;
    // Applies the first-launch default items when IsFirstLaunch still reads true.
    virtual void ApplyFirstLaunchDefaults() = 0;
    // Balance label and buy/apply buttons.
    virtual void RefreshBalanceAndButtons() = 0;
};

}  // namespace game
