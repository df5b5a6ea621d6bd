#pragma once
// The heads-up layer over the 3D view: a name tag with a health line over every other player's
// character, shown only while the local player sees it; a vehicle's health indicator; a
// world-space bar that turns to the camera; and the match clock's text.
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Sequence.h"
#include "engine/core/Vector2.h"
#include "game/core/GameTypes.h"

namespace engine::ui { class Canvas; class Image; class Text; }

namespace game {

class CharacterMotor;
class Vehicle;

// "mm:ss" for a clock value in seconds (hours dropped); false for a negative value, which leaves
// the label as it was. Built from a table of two-digit texts: no number is formatted.
bool ClockText(double seconds, std::string& out);

// One tag.
class PlayerUIHUD : public engine::Component {
public:
    static constexpr float kOffScreen = -9900;
    int id = 0;  // the tagged character's view id
    engine::Ref<CharacterMotor> player;
    engine::Ref<engine::GameObject> target;
    engine::Ref<engine::ui::Text> playerName;
    engine::Ref<engine::ui::Image> hpLine;
    float initW = 100;
    // What the last pass decided (read by tests and headless runs).
    bool shown = false;
    engine::Vector2 position{kOffScreen, kOffScreen};
    float hpWidth = 100;

    void SetName(const std::string& name, engine::Color color);
};

class HUDManager : public engine::Component {
public:
    // A tag shows while the local player saw the character within this long.
    static constexpr float kSeenWindow = 0.13f;

    static HUDManager* instance();

    std::vector<engine::Ref<PlayerUIHUD>> huds;
    engine::Ref<engine::ui::Canvas> canvas;  // whose scale places the tags
    engine::Ref<engine::GameObject> tagLayer;  // where tags are drawn (under the controls); none: this object
    bool initialized = false;

    void OnNewPlayerConnected(CharacterMotor* player);
    PlayerUIHUD* TagOf(int viewId) const;
    // One pass over the tags (after the frame's updates).
    void UpdateTags();

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    engine::Sequence CreateTag(engine::Ref<CharacterMotor> player);
    void OnPlayerDisconnected(CharacterMotor* player);
    engine::EventToken joinedToken_, leftToken_;
};

// A vehicle's health indicator: the bar slides left as health goes and turns orange, then red.
class HUDInfo : public engine::Component {
public:
    engine::Ref<engine::ui::Text> item_name;
    engine::Ref<engine::ui::Image> armorCountImage;
    float barOffset = 0;
    engine::Color barColor;

    static engine::Color BarColor(float fraction);
    void UpdateView(float curHP, float maxHP);
    void Show(bool show);
    void SetName(const std::string& name);
};

// The health of the car the local player drives, on screen: the bar slides left as the car is
// hurt and turns orange, then red, like the vehicle bar. It follows the car's hit points (the
// owner's "UpdateHp" on every copy) and hides when nobody of ours drives.
class CarHPWidget : public engine::Component {
public:
    engine::Ref<engine::GameObject> panel;  // shown while driving
    engine::Ref<engine::ui::Image> armorCountImage;
    engine::Ref<Vehicle> car;
    // What it shows, for headless runs and tests.
    float shownHP = -1, shownMax = 0, barOffset = 0;
    engine::Color barColor;
    bool shown() const { return car.get() != nullptr; }

    // The car to follow, or null to hide.
    void Follow(Vehicle* vehicle);
    void UpdateView();

protected:
    void LateUpdate() override;
};

// A world-space bar that turns to the camera about the vertical axis only.
class HPBar : public engine::Component {
public:
    engine::Ref<engine::ui::Text> playerName, teamName;
    engine::Ref<engine::ui::Image> HPLine, teamIcon;
    engine::Ref<CharacterMotor> characterMotor;
    float initWidth = 0;

    void SetPlayerName(const std::string& name);
    void SetTeamName(TeamID team);
    void UpdateHP(float hp, float maxHP);
    void Show(bool show);

protected:
    void Start() override;
    void LateUpdate() override;
};

}  // namespace game
