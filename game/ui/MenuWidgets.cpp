/*
 * Draws the player's level with its progress bar and the coin balance, and keeps both in step with
 * the stored values. Each of the two widgets subscribes in Start, draws once, then redraws on
 * every notification until OnDestroy unsubscribes. Their create functions build the graphics
 * first, then attach the component and hand it references to the parts it updates. The other
 * helpers make localized texts, localized buttons and selection marks; the localized ones go
 * through Localize, which ties a key to the text object.
 */
#include "game/ui/MenuWidgets.h"

#include <algorithm>
#include <string>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/catalog/DataModel.h"
#include "game/shop/LocalStore.h"
#include "game/catalog/StatisticsManager.h"
#include "game/localization/Localization.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace {
constexpr Vector2 kBadgeSize{240, 64};
constexpr Vector2 kBarSize{150, 14};
}  // namespace

// ---- PlayerLevelWidget

void PlayerLevelWidget::Start() {
    // The notification carries no value, so Refresh reads the numbers from DataModel itself. It
    // reports changes only, hence the direct Refresh below for the first draw.
    expChanged_ = StatisticsManager::ExpChanged().Subscribe([this] { Refresh(); });
    subscribed_ = true;
    Refresh();
}

void PlayerLevelWidget::OnDestroy() {
    // The handler captures this, so it must be gone before the widget is. The flag covers a widget
    // destroyed before Start ran, which has no token to return.
    if (subscribed_) StatisticsManager::ExpChanged().Unsubscribe(expChanged_);
    subscribed_ = false;
}

void PlayerLevelWidget::Refresh() {
    const DataModel* dm = DataModel::instance();
    // Without a DataModel the label, the bar and the stored ratio stay as they were.
    if (!dm) return;
    if (ui::Text* t = playerLevelLabel.get()) t->text = std::to_string(dm->PlayerLevelIndex());
    const int max = dm->CurrentLevelMaxExp();
    // A threshold of 0 gives an empty bar instead of a division by zero. 30 experience of 120
    // gives 0.25.
    const float ratio = max > 0 ? static_cast<float>(DataModel::PlayerExp()) / static_cast<float>(max) : 0.0f;
    shownRatio_ = std::clamp(ratio, 0.0f, 1.0f);
    if (ui::RectTransform* bar = progressLine.get()) {
        const float w = bar->sizeDelta.x;
        // With w = 150, a ratio of 0.25 puts the bar at -112.5, so 37.5 units show in the track; 0
        // moves it fully out and 1 brings it to rest at 0.
        bar->anchoredPosition = {shownRatio_ * w - w, bar->anchoredPosition.y};
    }
}

// ---- CoinsLabel

void CoinsLabel::Start() {
    balanceChanged_ = LocalStore::CurrencyBalanceChanged().Subscribe([this](int balance) { Show(balance); });
    subscribed_ = true;
    Show(LocalStore::currencyBalance());
}

void CoinsLabel::OnDestroy() {
    if (subscribed_) LocalStore::CurrencyBalanceChanged().Unsubscribe(balanceChanged_);
    subscribed_ = false;
}

void CoinsLabel::Show(int balance) {
    if (ui::Text* t = label.get()) t->text = std::to_string(balance == -1 ? 0 : balance);
}

// ---- localized texts

void Localize(ui::Text* text, std::string_view key) {
    // Null is accepted, so a child lookup that found nothing can be passed straight in.
    if (!text) return;
    text->text = LocalizatioManager::GetStringByKey(key);
    // An existing label is reused: a second key replaces the first rather than adding a rival
    // component.
    auto* label = text->gameObject().GetComponent<LocalizedLabel>();
    if (!label) label = text->gameObject().AddComponent<LocalizedLabel>();
    label->localizationKey = std::string(key);
    label->Relabel();
}

GameObject* CreateSelectionBadge(engine::Transform* button) {
    ui::Theme& theme = ui::Theme::Of(button->context());
    ui::Image* badge = ui::CreateImage(button, "SelectionMark", theme.circle, theme.success, {30, 30});
    // The mark overlaps the button, so it must not catch the pointer meant for it.
    badge->raycastTarget = false;
    ui::RectOf(badge->gameObject())->Place({1, 1}, {8, 8}, {30, 30});
    ui::Image* tick = ui::CreateIcon(&badge->transform(), ui::Icon::Check, 22, Color::white());
    tick->raycastTarget = false;
    ui::RectOf(tick->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {22, 22});
    return &badge->gameObject();
}

ui::Text* CreateLocalizedText(engine::Transform* parent, std::string_view key, float size, Color color, ui::TextAnchor anchor,
                              bool bold, Vector2 box) {
    ui::Text* t = ui::CreateText(parent, LocalizatioManager::GetStringByKey(key), size, color, anchor, bold, box);
    Localize(t, key);
    return t;
}

ui::Button* CreateLocalizedButton(engine::Transform* parent, std::string_view key, ui::ButtonStyle style, Vector2 size, float fontSize) {
    ui::Button* b = ui::CreateButton(parent, LocalizatioManager::GetStringByKey(key), style, size, fontSize);
    Localize(b->gameObject().GetComponentInChildren<ui::Text>(), key);
    return b;
}

// ---- building

namespace {
ui::Image* Badge(engine::Transform* parent, const std::string& name, Vector2 corner, Vector2 pos) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Image* bg = ui::CreatePanel(parent, name, theme.panel, kBadgeSize);
    // The corner is the anchor and pos the offset from it: {0, 1} with {24, -24} sits 24 units in
    // from the left and top edges.
    ui::RectOf(bg->gameObject())->Place(corner, pos, kBadgeSize);
    bg->raycastTarget = false;
    return bg;
}
}  // namespace

PlayerLevelWidget* CreatePlayerLevelWidget(engine::Transform* parent) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Image* bg = Badge(parent, "PlayerLevelWidget", {0, 1}, {24, -24});
    engine::Transform* b = &bg->transform();
    ui::Image* star = ui::CreateIcon(b, ui::Icon::Star, 52, theme.primary);
    ui::RectOf(star->gameObject())->Place({0, 0.5f}, {8, 0}, {52, 52});
    ui::Text* level = ui::CreateText(&star->transform(), "1", 22, Color::white(), ui::TextAnchor::MiddleCenter, true, {52, 52});
    ui::RectOf(level->gameObject())->Stretch();
    level->raycastTarget = false;

    // The track masks the bar, which slides in from the left as experience grows.
    ui::Image* track = ui::CreateImage(b, "Track", theme.white, Color(0, 0, 0, 0.15f), kBarSize);
    // The star ends at 8 + 52 = 60, so 72 leaves a gap of 12; the track then ends at 222 of the
    // badge's 240.
    ui::RectOf(track->gameObject())->Place({0, 0.5f}, {72, 0}, kBarSize);
    track->raycastTarget = false;
    track->gameObject().AddComponent<ui::RectMask2D>();
    ui::Image* bar = ui::CreateImage(&track->transform(), "ProgressLine", theme.white, theme.accent, kBarSize);
    ui::RectOf(bar->gameObject())->Place({0, 0.5f}, {0, 0}, kBarSize);
    bar->raycastTarget = false;

    auto* w = bg->gameObject().AddComponent<PlayerLevelWidget>();
    w->playerLevelLabel = level;
    w->progressLine = ui::RectOf(bar->gameObject());
    return w;
}

CoinsLabel* CreateCoinsLabel(engine::Transform* parent) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Image* bg = Badge(parent, "CoinsLabel", {1, 1}, {-24, -24});
    engine::Transform* b = &bg->transform();
    ui::Image* coin = ui::CreateIcon(b, ui::Icon::Coin, 48, Color::white());
    ui::RectOf(coin->gameObject())->Place({0, 0.5f}, {10, 0}, {48, 48});
    ui::Text* amount = ui::CreateText(b, "0", 30, theme.text, ui::TextAnchor::MiddleRight, true, {160, 56});
    // Right-aligned 16 units from the edge, the box starts at 240 - 16 - 160 = 64, just past the
    // coin, which ends at 58.
    ui::RectOf(amount->gameObject())->Place({1, 0.5f}, {-16, 0}, {160, 56});
    amount->raycastTarget = false;
    auto* c = bg->gameObject().AddComponent<CoinsLabel>();
    c->label = amount;
    return c;
}

}  // namespace game
