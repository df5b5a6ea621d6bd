#pragma once
// The game window's bodyguard call: a call button that opens the list of the bodyguards the
// player has bought, a button per bodyguard that calls it, and while one is out its icon, which
// sends it away. Once the bodyguard is gone (dead, removed) the widget is back at its call button.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine { class GameObject; class Transform; }

namespace game {

class BodyguardsWidget : public engine::Component {
public:
    engine::Ref<engine::GameObject> callButton, scroll, currentIcon;
    engine::Ref<engine::Transform> content;      // the list's rows
    std::vector<std::string> listed;             // the shop ids shown in the list, in order

    void OnClickMe();
    void CloseWidget();
    void CallGuard(const std::string& guardId);
    void DestroyCurrentBodyguard();
    // What it shows (kept without its buttons too, as in a headless run).
    bool listShown() const { return listShown_; }
    bool callShown() const { return callShown_; }
    bool iconShown() const { return iconShown_; }
    bool ready() const { return ready_; }  // the list is made (at its start)

protected:
    void Start() override;
    void Update() override;

private:
    friend void BuildBodyguardsWidget(engine::Transform* parent, BodyguardsWidget& widget);
    void Set(bool list, bool call, bool icon);
    bool guardOut_ = false;
    bool ready_ = false;
    bool listShown_ = false, callShown_ = false, iconShown_ = false;
};

// Builds the widget's buttons under `parent` (top right of the game window).
void BuildBodyguardsWidget(engine::Transform* parent, BodyguardsWidget& widget);

// A scripted player's taps: once each new local character stands, the widget's call button and
// then the row of `guardId`. A bodyguard the player has not bought has no row: that is logged
// once and nothing is called.
class BodyguardTapper : public engine::Component {
public:
    std::string guardId;

protected:
    void Update() override;

private:
    engine::Ref<engine::Component> tappedFor_;  // the character already given its bodyguard
};
// Puts a tapper on an object of its own that outlives scene loads.
BodyguardTapper* StartWithBodyguard(engine::Context& ctx, std::string guardId);

}  // namespace game
