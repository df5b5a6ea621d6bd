#pragma once
// Small widgets of the main menu that follow the player's progress: the level (number and bar)
// and the coin balance. Each listens to the notification of what it shows.
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Color.h"
#include "engine/core/Vector2.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Theme.h"

namespace engine { class Transform; }
namespace engine::ui { class Button; class RectTransform; class Text; }

namespace game {

class PlayerLevelWidget : public engine::Component {
public:
    // The bar inside a masked track as wide as itself: it slides left as it empties.
    engine::Ref<engine::ui::RectTransform> progressLine;
    engine::Ref<engine::ui::Text> playerLevelLabel;

    // The label shows the level; the bar sits at ratio × w − w, ratio = experience over the
    // current level's threshold, held within [0, 1] so a full last level does not overflow.
    void Refresh();
    float shownRatio() const { return shownRatio_; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::EventToken expChanged_;
    bool subscribed_ = false;
    float shownRatio_ = 0;
};

class CoinsLabel : public engine::Component {
public:
    engine::Ref<engine::ui::Text> label;

    // The stored balance; a balance never set yet (-1) shows as 0.
    void Show(int balance);

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::EventToken balanceChanged_;
    bool subscribed_ = false;
};

// Menu texts by localization key: they take the current language's text now and again whenever
// the language changes (a LocalizedLabel on the text).
engine::ui::Text* CreateLocalizedText(engine::Transform* parent, std::string_view key, float size, engine::Color color,
                                      engine::ui::TextAnchor anchor, bool bold, engine::Vector2 box);
engine::ui::Button* CreateLocalizedButton(engine::Transform* parent, std::string_view key, engine::ui::ButtonStyle style,
                                          engine::Vector2 size, float fontSize = 32);
// The mark of a chosen button (a mode, a map, a language): a green badge with a tick on its
// top-right corner, clear of the label.
engine::GameObject* CreateSelectionBadge(engine::Transform* button);

// Puts a key on an existing text (a toggle's or a button's label).
void Localize(engine::ui::Text* text, std::string_view key);

// Builds both in the top corners of a screen panel: the level on the left, the coins on the right.
PlayerLevelWidget* CreatePlayerLevelWidget(engine::Transform* parent);
CoinsLabel* CreateCoinsLabel(engine::Transform* parent);

}  // namespace game
