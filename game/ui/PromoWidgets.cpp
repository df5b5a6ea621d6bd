/*
 * Promotes other games and asks for a rating: a banner for one game, a row of app buttons, and a
 * rate prompt. The banner and the row subscribe to ConfigsLoaded in Awake and fill themselves from
 * the parsed document, while the prompt decides in Start from a stored launch count. Answers to
 * the banner and the prompt are kept in prefs; the row's closed flag, its icon cache and its
 * pending downloads sit in an AdsWidgetState shared through the context. AddPromoWidgets builds
 * all three and gives each its window and parts.
 */
#include "game/ui/PromoWidgets.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Browser.h"
#include "engine/render/Texture.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Theme.h"
#include "engine/ui/Widgets.h"
#include "game/core/GameTypes.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"
#include "game/services/LoadSprite.h"
#include "game/services/NetworkManager.h"
#include "game/ui/MenuWidgets.h"
#include "game/ui/ScreenManager.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace {

// The sprite is only read, so the caller can go on using it. Clamping keeps filtering at the
// border from blending in the opposite edge.
std::shared_ptr<engine::Texture> ToTexture(const Sprite& sprite, const std::string& name) {
    engine::Image image;
    image.width = sprite.width;
    image.height = sprite.height;
    image.pixels = sprite.rgba;
    auto texture = std::make_shared<engine::Texture>(std::move(image));
    texture->name = name;
    texture->mipmaps = false;
    texture->wrap = engine::TextureWrap::Clamp;
    return texture;
}

void ShowTexture(ui::Image* image, const std::shared_ptr<engine::Texture>& texture) {
    // Load callbacks pass whatever their Ref still holds, so a missing image is simply skipped.
    if (!image || !texture) return;
    image->sprite = nullptr;
    image->texture = texture;
    // The placeholders are created with a panel tint; white replaces it so the picture shows in
    // its own colours.
    image->color = Color::white();
    image->preserveAspect = true;
}

}  // namespace

// ---- NewGameBanner

void NewGameBanner::Awake() {
    // Only the window is hidden here; the widget's own object stays active until a document gives
    // it nothing to show.
    if (GameObject* w = window.get()) w->SetActive(false);
    loaded_ = NetworkManager::State(context()).ConfigsLoaded.Subscribe([this](const std::string& text) { OnConfigsLoaded(text); });
}

void NewGameBanner::OnDestroy() { NetworkManager::State(context()).ConfigsLoaded.Unsubscribe(loaded_); }

void NewGameBanner::OnConfigsLoaded(const std::string& text) {
    // Outside the menu scene the document is ignored before anything is cleared, so the earlier
    // offer stays as it was.
    if (!ScreenManager::IsInMenuScene(context())) return;
    gameId.clear();
    gameUrl.clear();
    const std::optional<RemoteConfig> config = ParseRemoteConfig(text);
    // A document that can't be parsed, has no banner or has an inactive one leaves gameId empty
    // and falls through to the hiding code at the end.
    if (config && config->newGameBanner && config->newGameBanner->isActive) gameId = config->newGameBanner->id;
    // The game must not be this one, and its id must not carry the mark that both banner buttons
    // store. A non-empty gameId also proves that config and its banner exist, which the
    // dereference below relies on.
    if (!gameId.empty() && gameId != kApplicationId && prefs::GetInt(HasTriedKey(gameId)) != 1) {
        const PromotedGame& banner = *config->newGameBanner;
        if (ui::Text* t = gameTitle.get()) t->text = banner.gameTitle;
        gameUrl = banner.androidUrl;
        // A banner without a link is treated like no banner at all.
        if (!gameUrl.empty()) {
            gameObject().SetActive(true);  // a later document may name a game after one that hid the banner
            if (GameObject* w = window.get()) w->SetActive(true);
            if (!banner.image.empty()) {
                engine::Ref<ui::Image> preview = previewImage;
                // The id is copied because another document may arrive while the picture loads. If
                // the load for "a" ends after gameId became "b", the callback drops the old
                // picture.
                const std::string id = gameId;
                LoadSprite(*this, banner.image, [this, preview, id](std::optional<Sprite> sprite) {
                    if (!sprite || gameId != id) return;
                    ShowTexture(preview.get(), ToTexture(*sprite, "banner:" + id));
                });
            }
            return;
        }
    }
    // Clearing both leaves no stale id or link for the buttons or shownId. The object is only
    // deactivated and the subscription stays, so a later document can bring the banner back.
    gameId.clear();
    gameUrl.clear();
    gameObject().SetActive(false);
}

void NewGameBanner::OnTryBtn() {
    // The mark is stored per game id: this game is not offered again, while a banner with another
    // id still is.
    if (!gameId.empty()) prefs::SetInt(HasTriedKey(gameId), 1);
    const std::string url = gameUrl;
    gameObject().SetActive(false);
    if (!url.empty()) engine::OpenURL(context(), url);
}

void NewGameBanner::OnHideBtn() {
    // Hiding counts the same as trying: the same mark is stored, only no link is opened.
    if (!gameId.empty()) prefs::SetInt(HasTriedKey(gameId), 1);
    gameObject().SetActive(false);
}

std::string NewGameBanner::shownId() const {
    const GameObject* w = window.get();
    // The id is reported only while the object, its parents and the window's own flag are all
    // active; otherwise the result is empty.
    return gameObject().activeInHierarchy() && w && w->activeSelf() ? gameId : std::string();
}

// ---- AdsWidget

AdsWidgetState& AdsWidget::State(engine::Context& ctx) { return ctx.Static<AdsWidgetState>(); }

void AdsWidget::Awake() {
    // Once the row was closed, a new widget in the same context turns itself off before
    // subscribing. subscribed_ then stays false, and OnDestroy has nothing to unsubscribe.
    if (State(context()).dontShowOnThisSession) {
        gameObject().SetActive(false);
        return;
    }
    if (GameObject* w = window.get()) w->SetActive(false);
    loaded_ = NetworkManager::State(context()).ConfigsLoaded.Subscribe([this](const std::string& text) { OnConfigsLoaded(text); });
    subscribed_ = true;
}

void AdsWidget::OnDisable() { ForgetDownloads(); }

void AdsWidget::OnDestroy() {
    ForgetDownloads();
    if (subscribed_) NetworkManager::State(context()).ConfigsLoaded.Unsubscribe(loaded_);
}

// A download stops with this widget; another list may then fetch that icon itself.
void AdsWidget::ForgetDownloads() {
    AdsWidgetState& state = State(context());
    // Only the ids this widget began to load are removed from the shared table. The list is
    // emptied afterwards, so being disabled and then destroyed does the work once.
    for (const std::string& id : myDownloads_) state.loading.erase(id);
    myDownloads_.clear();
}

void AdsWidget::OnConfigsLoaded(const std::string& text) {
    const std::optional<RemoteConfig> config = ParseRemoteConfig(text);
    // An unreadable document changes nothing, while a readable one with the ads switched off hides
    // the window.
    if (!config) return;
    if (!config->isAdsActive) {
        if (GameObject* w = window.get()) w->SetActive(false);
        return;
    }
    // A second document replaces the buttons of the first.
    for (auto& b : buttons_) {
        if (ui::Button* button = b.get()) {
            // Hiding first takes the old button off the screen whether or not Destroy acts at
            // once.
            button->gameObject().SetActive(false);
            context().Destroy(&button->gameObject());
        }
    }
    buttons_.clear();
    engine::Transform* parent = container.get();
    if (parent && adsButtonTemplate) {
        for (const PromotedApp& app : config->apps) {
            // This game never lists itself, and an app without a link for the chosen platform is
            // left out.
            if (app.id == kApplicationId) continue;
            const std::string url = useIOSUrls ? app.urlIOS : app.urlAndroid;
            if (url.empty()) continue;
            ui::Button* button = adsButtonTemplate(parent);
            if (!button) continue;
            button->gameObject().SetName("OtherGame_" + app.id);
            button->transform().SetLocalScale({1, 1, 1});
            // The handler holds its own copy of the link and a pointer to the context, not the
            // widget or the config, which is gone when this method returns.
            button->onClick.Subscribe([ctx = &context(), url] { engine::OpenURL(*ctx, url); });
            if (ui::Text* caption = button->GetComponentInChildren<ui::Text>(true)) caption->text = app.name;
            ui::Image* icon = nullptr;
            for (ui::Image* image : button->GetComponentsInChildren<ui::Image>(true)) {
                // The picture is found by its object name, so a button template has to name it
                // "Icon". Without a match SetIcon gets null and does nothing.
                if (image->gameObject().name() == "Icon") icon = image;
            }
            SetIcon(icon, app.id, app.icon);
            buttons_.push_back(button);
        }
    }
    if (GameObject* w = window.get()) w->SetActive(true);
}

void AdsWidget::SetIcon(ui::Image* image, const std::string& id, const std::string& iconUrl) {
    if (!image) return;
    AdsWidgetState& state = State(context());
    // An icon is fetched once per app id: a cached one shows at once, one being loaded gets this
    // image added to its waiting list, and only otherwise does a download start. Two lists asking
    // for "x" together cause one download that fills both images.
    if (auto it = state.cachedImages.find(id); it != state.cachedImages.end()) {
        ShowTexture(image, it->second);
        return;
    }
    // An inactive widget starts no download, since OnDisable has already dropped its pending ones;
    // the image keeps its placeholder.
    if (iconUrl.empty() || !isActiveAndEnabled()) return;
    if (auto it = state.loading.find(id); it != state.loading.end()) {
        it->second.push_back(image);
        return;
    }
    // The waiting entry is made before LoadSprite is called, so the callback finds it however soon
    // it runs.
    state.loading[id].push_back(image);
    myDownloads_.push_back(id);
    ++state.downloads;
    LoadSprite(*this, iconUrl, [this, id](std::optional<Sprite> sprite) {
        AdsWidgetState& s = State(context());
        auto waiting = s.loading.find(id);
        std::vector<engine::Ref<ui::Image>> images;
        if (waiting != s.loading.end()) {
            // The waiting images are taken out and the entry erased before the result is checked.
            // A failed load thus leaves nothing behind, and a later request can try again.
            images = std::move(waiting->second);
            s.loading.erase(waiting);
        }
        myDownloads_.erase(std::remove(myDownloads_.begin(), myDownloads_.end(), id), myDownloads_.end());
        if (!sprite || sprite->width <= 0) return;
        auto texture = ToTexture(*sprite, "icon:" + id);
        s.cachedImages[id] = texture;
        // An image destroyed during the download comes back as null here and is skipped by
        // ShowTexture.
        for (auto& ref : images) ShowTexture(ref.get(), texture);
    });
}

void AdsWidget::Close() {
    // The flag lives in the context's state, not in prefs, so it isn't stored. A later document
    // may still activate the window, but the object above it stays inactive and nothing shows.
    State(context()).dontShowOnThisSession = true;
    gameObject().SetActive(false);
}

// ---- ReviewGameWidget

void ReviewGameWidget::Start() {
    GameObject* w = window.get();
    if (w) w->SetActive(false);
    ScreenManager* sm = ScreenManager::instance();
    // A start outside the main menu, or after "never" was stored, returns before the count is
    // touched.
    if (!sm || !sm->IsINMainMenu() || prefs::GetInt(kNeverKey) == 1) return;
    // The prompt comes up when the new count is a multiple of the period: with a period of 5, on
    // counts 5, 10, 15.
    const int count = prefs::GetInt(kLaunchesKey) + 1;
    prefs::SetInt(kLaunchesKey, count);
    // A period below one would divide by zero: it never asks then.
    if (w && askingLauchPeriod > 0 && count % askingLauchPeriod == 0) w->SetActive(true);
    const std::string& storeUrl = onIOS ? appUrliOS : appUrlAndroid;
    // Without a store link for the platform the window is closed again, though the launch has been
    // counted.
    if (w && storeUrl.empty()) w->SetActive(false);
}

bool ReviewGameWidget::shown() const {
    const GameObject* w = window.get();
    return w && w->activeInHierarchy();
}

void ReviewGameWidget::OnBtnYes() {
    if (GameObject* w = window.get()) w->SetActive(false);
    // Agreeing stores the same mark as "never", so a player who said yes isn't asked again.
    prefs::SetInt(kNeverKey, 1);
    // The link of the current platform is opened; if it is empty, the store's public home page is
    // used instead.
    if (!onIOS && !appUrlAndroid.empty()) engine::OpenURL(context(), appUrlAndroid);
    else if (onIOS && !appUrliOS.empty()) engine::OpenURL(context(), appUrliOS);
    else engine::OpenURL(context(), kPublicStoreHome);
}

void ReviewGameWidget::OnBtnLater() {
    // Nothing is stored, so the prompt returns at the next multiple of the period.
    if (GameObject* w = window.get()) w->SetActive(false);
}

void ReviewGameWidget::OnBtnNever() {
    prefs::SetInt(kNeverKey, 1);
    if (GameObject* w = window.get()) w->SetActive(false);
}

// ---- building

void AddPromoWidgets(engine::Transform* menuPanel, engine::Transform* overlayRoot) {
    engine::Context& ctx = menuPanel->context();
    ui::Theme& theme = ui::Theme::Of(ctx);

    // The banner, bottom left: picture, title, "Try" and "Hide".
    GameObject* bannerGo = ui::CreateObject(menuPanel, "NewGameBanner");
    ui::RectOf(*bannerGo)->Place({0, 0}, {24, 36}, {430, 144});
    // Each component is added while its parts are still unbuilt; the references follow once they
    // exist, since the button handlers need the widget pointer first.
    auto* banner = bannerGo->AddComponent<NewGameBanner>();
    ui::Image* card = ui::CreatePanel(&bannerGo->transform(), "Window", theme.panel, {430, 144});
    ui::RectOf(card->gameObject())->Stretch();
    ui::Image* preview = ui::CreateImage(&card->transform(), "Preview", theme.white, theme.panelTint, {120, 120});
    // The picture ends at 12 + 120 = 132, so the texts and the first button start at 144. The
    // right-hand button ends at 314 + 106 = 420, in line with the texts' edge at 144 + 276.
    ui::RectOf(preview->gameObject())->Place({0, 0.5f}, {12, 0}, {120, 120});
    ui::Text* badge = CreateLocalizedText(&card->transform(), "new_game_banner", 22, theme.textMuted, ui::TextAnchor::MiddleLeft,
                                          true, {276, 28});
    ui::RectOf(badge->gameObject())->Place({0, 1}, {144, -8}, {276, 28});
    ui::Text* title = ui::CreateText(&card->transform(), "", 28, theme.text, ui::TextAnchor::MiddleLeft, true, {276, 44});
    title->gameObject().SetName("BannerTitle");
    ui::RectOf(title->gameObject())->Place({0, 1}, {144, -36}, {276, 44});
    ui::Button* tryBtn = CreateLocalizedButton(&card->transform(), "try", ui::ButtonStyle::Success, {162, 56}, 20);
    tryBtn->gameObject().SetName("BannerTryButton");
    ui::RectOf(tryBtn->gameObject())->Place({0, 0}, {144, 12}, {162, 56});
    tryBtn->onClick.Subscribe([banner] { banner->OnTryBtn(); });
    ui::Button* hideBtn = CreateLocalizedButton(&card->transform(), "hide", ui::ButtonStyle::Neutral, {106, 56}, 20);
    hideBtn->gameObject().SetName("BannerHideButton");
    ui::RectOf(hideBtn->gameObject())->Place({0, 0}, {314, 12}, {106, 56});
    hideBtn->onClick.Subscribe([banner] { banner->OnHideBtn(); });
    banner->window = &card->gameObject();
    banner->previewImage = preview;
    banner->gameTitle = title;

    // Our other games, bottom right: a row of icon buttons under a caption, and a close cross.
    GameObject* listGo = ui::CreateObject(menuPanel, "AdsWidget");
    ui::RectOf(*listGo)->Place({1, 0}, {-24, 48}, {410, 144});
    auto* list = listGo->AddComponent<AdsWidget>();
    ui::Image* listCard = ui::CreatePanel(&listGo->transform(), "Window", theme.panel, {410, 144});
    ui::RectOf(listCard->gameObject())->Stretch();
    ui::Text* caption = CreateLocalizedText(&listCard->transform(), "other_games", 22, theme.textMuted,
                                            ui::TextAnchor::MiddleLeft, true, {320, 30});
    ui::RectOf(caption->gameObject())->Place({0, 1}, {16, -8}, {320, 30});
    ui::Button* close = ui::CreateButton(&listCard->transform(), "x", ui::ButtonStyle::Neutral, {40, 40}, 24);
    close->gameObject().SetName("AdsWidgetCloseButton");
    ui::RectOf(close->gameObject())->Place({1, 1}, {-8, -8}, {40, 40});
    close->onClick.Subscribe([list] { list->Close(); });
    GameObject* row = ui::CreateObject(&listCard->transform(), "Container");
    // The row is the card's 410 less 16 on each side. Three buttons take 3 × 110 + 2 × 12 = 354 of
    // its 378 units.
    ui::RectOf(*row)->Place({0, 0}, {16, 8}, {378, 92});
    auto* layout = row->AddComponent<ui::HorizontalLayoutGroup>();
    layout->spacing = 12;
    layout->childForceExpandWidth = false;
    list->container = &row->transform();
    list->window = &listCard->gameObject();
    // OnConfigsLoaded calls this once per listed app, then sets the name, caption, link and icon
    // itself, so the button is made with an empty caption.
    list->adsButtonTemplate = [](engine::Transform* parent) {
        ui::Theme& th = ui::Theme::Of(parent->context());
        ui::Button* b = ui::CreateButton(parent, "", ui::ButtonStyle::Secondary, {110, 92}, 18);
        auto* element = b->gameObject().AddComponent<ui::LayoutElement>();
        element->preferredWidth = 110;
        element->preferredHeight = 92;
        ui::Image* icon = ui::CreateImage(&b->transform(), "Icon", th.white, th.panelTint, {60, 60});
        ui::RectOf(icon->gameObject())->Place({0.5f, 1}, {0, -6}, {60, 60});
        // The caption moves to a low strip along the bottom edge, leaving the upper part of the
        // button to the icon.
        if (ui::Text* label = b->GetComponentInChildren<ui::Text>(true)) {
            label->fontSize = 18;
            ui::RectOf(label->gameObject())->Place({0.5f, 0}, {0, 2}, {106, 28});
        }
        return b;
    };

    // The rate prompt over every screen: a dimmed backdrop and a card with three answers.
    GameObject* reviewGo = ui::CreateObject(overlayRoot, "ReviewGameWidget");
    ui::RectOf(*reviewGo)->Stretch();
    auto* review = reviewGo->AddComponent<ReviewGameWidget>();
    review->appUrlAndroid = settings::RateAppUrl();
    // The backdrop itself is the window and the card is its child, so switching the backdrop off
    // hides the whole prompt.
    ui::Image* dim = ui::CreateImage(&reviewGo->transform(), "Window", theme.white, Color(0, 0, 0, 0.55f), {1280, 720});
    ui::RectOf(dim->gameObject())->Stretch();
    ui::Image* rateCard = ui::CreatePanel(&dim->transform(), "Card", theme.panel, {720, 320});
    ui::Text* question = CreateLocalizedText(&rateCard->transform(), "rate_prompt_msg", 34, theme.text,
                                             ui::TextAnchor::MiddleCenter, true, {660, 150});
    ui::RectOf(question->gameObject())->Place({0.5f, 1}, {0, -24}, {660, 150});
    struct Answer { const char* key; const char* name; ui::ButtonStyle style; float x; void (ReviewGameWidget::*on)(); };
    // x is the offset from the card's centre. Buttons 210 wide placed 226 apart leave gaps of 16,
    // and the three span 662 of the card's 720.
    const Answer answers[] = {
        {"rate_yes", "RateYesButton", ui::ButtonStyle::Success, -226, &ReviewGameWidget::OnBtnYes},
        {"rate_later", "RateLaterButton", ui::ButtonStyle::Secondary, 0, &ReviewGameWidget::OnBtnLater},
        {"rate_never", "RateNeverButton", ui::ButtonStyle::Neutral, 226, &ReviewGameWidget::OnBtnNever},
    };
    for (const Answer& a : answers) {
        ui::Button* b = CreateLocalizedButton(&rateCard->transform(), a.key, a.style, {210, 76}, 28);
        b->gameObject().SetName(a.name);
        ui::RectOf(b->gameObject())->Place({0.5f, 0}, {a.x, 28}, {210, 76});
        // The handler outlives this function, so it takes a copy of the method pointer rather than
        // a reference into the local table.
        auto on = a.on;
        b->onClick.Subscribe([review, on] { (review->*on)(); });
    }
    review->window = &dim->gameObject();
    // Hidden right here, so the prompt can't appear before Start has counted the launch and
    // decided.
    dim->gameObject().SetActive(false);
}

}  // namespace game
