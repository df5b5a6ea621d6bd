/*
 * Builds the shop screen and runs its part in the menu's screen stack. AddShopScreen makes the
 * controls and hands most of them to a ShopController, which holds the open tab and takes the buy
 * and apply clicks. ShopScreen handles what surrounds that: on show it places the camera and the
 * preview and hides the menu background, and on hide it puts these back. Tiles are made by
 * MakeTile, which the controller receives as its tile maker, and filled by
 * ShopItemButton::SetData. ConnectShopPreview supplies the scene's points; until then the camera
 * and the preview are left where they are.
 */
#include "game/ui/ShopScreen.h"

#include <string>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/UI.h"
#include "game/catalog/DataModel.h"
#include "game/localization/Localization.h"
#include "game/shop/LocalStore.h"
#include "game/shop/ShopController.h"
#include "game/ui/MenuWidgets.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace {
// Tiles and tabs share width, gap and column count, so a row of either is 3 * 150 + 2 * 8 = 466
// wide.
constexpr Vector2 kTile{150, 110};
constexpr Vector2 kTileSpacing{8, 8};
constexpr int kTileColumns = 3;
constexpr Vector2 kTab{150, 46};
constexpr int kTabColumns = 3;
constexpr float kLeft = 24;
constexpr float kTop = 110;  // below the back arrow and the title
}  // namespace

// ---- ShopItemButton

std::string GoodName(const ShopItem& item) {
    // The table's name in the player's language; a good the tables do not know keeps its own.
    std::string text = LocalizatioManager::GetStringByKey("good_" + item.id);
    // Falls back in steps: the translated text, then the item's own name, then its id, so the
    // label has something to show even for a good with no name.
    if (text == kNotFoundText || text.empty()) text = item.name.empty() ? item.id : item.name;
    return text;
}

// An equal level still counts as locked: a good with opening level 3 is locked at playerLevel 3
// and open at 4. A bought good shows no lock, whatever the level.
bool ShopItemButton::ShowsLock(const ShopItem& item, int playerLevel) {
    return !item.IsBought() && item.openingLevel >= playerLevel;
}

// Fills whichever labels the tile has; one with a picture has no name label, for instance. A null
// item is logged and leaves the tile as it was, while an item with an empty icon is logged and
// still shown.
void ShopItemButton::SetData(const ShopItem* item, int playerLevel) {
    if (!item || item->icon.empty()) {
        context().log().Debug("NUUUUUUUUU{}", item ? item->name : std::string());
        if (!item) return;
    }
    if (ui::Text* t = nameLabel.get()) t->text = GoodName(*item);
    const bool owned = item->IsBought();
    const bool locked = ShowsLock(*item, playerLevel);
    if (GameObject* g = lockImg.get()) g->SetActive(locked);
    if (ui::Text* t = openeingLevelText.get()) t->text = std::to_string(item->openingLevel);
    if (ui::Text* t = priceLabel.get()) t->text = std::to_string(item->price);
    // The tick and the price share the bottom of the tile, so they are switched by the same flag
    // and exactly one is on.
    if (GameObject* g = ownedMark.get()) g->SetActive(owned);
    if (GameObject* g = priceRow.get()) g->SetActive(!owned);
}

// ---- NotEnoughMoneyPanel

void NotEnoughMoneyPanel::OnOkClick() { gameObject().SetActive(false); }

// ---- ShopScreen

void ShopScreen::Start() { PlaceCamera(false); }

// Copies the point's position and rotation to the main camera. With `attach` the camera also
// becomes the point's child, so it moves along with it; Start asks for the pose alone, OnShow for
// both. Does nothing while there is no camera or no point.
void ShopScreen::PlaceCamera(bool attach) {
    engine::Camera* cam = engine::Camera::main(context());
    engine::Transform* point = cameraPoint.get();
    if (!cam || !point) return;
    cam->transform().SetPosition(point->position());
    cam->transform().SetRotation(point->rotation());
    if (attach) cam->transform().SetParent(point, true);
}

// Runs after BaseScreen::Show has activated the panel. It also runs on coming back from the free
// coins screen, so all of it must bear repeating.
void ShopScreen::OnShow() {
    PlaceCamera(true);
    if (GameObject* bg = menuBackground.get()) bg->SetActive(false);
    ShopController* shop = controller.get();
    if (shop) {
        // Read again on each show, so that it follows the language chosen by now and not the one
        // in use when the screen was built.
        shop->applyText = LocalizatioManager::GetStringByKey("apply");
        if (IShopPreview* p = shop->playerShopPreview) p->SenAnimStateForShop();
    }
    if (engine::Transform* preview = previewRoot.get())
        if (engine::Transform* at = playerPoint.get()) {
            // The preview is put back on its point at each show, wherever it stood before.
            preview->SetPosition(at->position());
            preview->SetRotation(at->rotation());
        }
    // Back on the tab the player left, its list fresh (levels and coins may have changed).
    if (shop) shop->OnBtnChangeMode(static_cast<int>(shop->productMode));
    // Comes after OnBtnChangeMode, since the colours are taken from the controller's productMode.
    MarkTab();
}

// Undoes OnShow, whether the player goes back or on to another screen, as ShowScreen and
// HideScreen both call Hide. It ends before the next screen's Show, so that screen finds the
// camera detached and the background on.
void ShopScreen::OnHide() {
    if (engine::Camera* cam = engine::Camera::main(context())) {
        // A move to a tab's station still under way stops here: the next screen places the camera.
        engine::TweenManager::Of(context()).Kill(&cam->transform());
        // Without this the camera would stay a child of the shop's point and go on following it
        // under other screens.
        cam->transform().SetParent(nullptr, true);
    }
    if (GameObject* bg = menuBackground.get()) bg->SetActive(true);
    if (ShopController* shop = controller.get()) {
        shop->OnLeaveShop();
        shop->WearLast();
        if (GameObject* c = shop->carsCamera.get()) c->SetActive(false);
        // The card keeps its own active state while the screen is hidden, so left open it would
        // greet the player on the next visit.
        if (GameObject* p = shop->NotEnoughMoneyPanel.get()) p->SetActive(false);
    }
}

// ShowScreen records the shop as the previous screen, so going back from the free coins lands here
// again. The reference is empty when the menu has no such screen, and the click then does nothing.
void ShopScreen::OnFreeCoinsBtn() {
    ScreenManager* sm = ScreenManager::instance();
    if (sm && sm->freeMoneyScreen) sm->ShowScreen(sm->freeMoneyScreen.get());
}

// Colours the open tab and resets the rest in one pass, so it need not know which tab was open
// before. Buttons are found by the mode's number, not by their place in the grid; a mode without a
// button is skipped.
void ShopScreen::MarkTab() {
    ShopController* shop = controller.get();
    if (!shop) return;
    ui::Theme& theme = ui::Theme::Of(context());
    for (int i = 0; i < kProductModeCount; ++i) {
        ui::Button* b = tabButtons[i].get();
        if (!b) continue;
        const bool open = i == static_cast<int>(shop->productMode);
        if (auto* img = b->GetComponent<ui::Image>()) img->color = open ? theme.primary : theme.secondary;
    }
}

// ---- building

namespace {

// Makes the tile for one good and returns its object to the caller. The click is not handled here.
// References are set on ShopItemButton first and filled by SetData at the end.
GameObject* MakeTile(engine::Transform* parent, const ShopItem& item) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Button* b = ui::CreateButton(parent, "", ui::ButtonStyle::Neutral, kTile, 18);
    b->gameObject().SetName("Good_" + item.id);
    auto* tile = b->gameObject().AddComponent<ShopItemButton>();
    engine::Transform* t = &b->transform();
    // The button's own label is not used. It is looked up before the tile's texts are added, so
    // the search cannot find one of those instead.
    if (ui::Text* empty = b->gameObject().GetComponentInChildren<ui::Text>()) empty->gameObject().SetActive(false);

    // The good's picture when the scene can take one, else its name.
    ShopController* shop = ShopController::instance();
    // The picture is asked for under the controller's current productMode, so that must already be
    // the tab this good belongs to. No controller or no icon source gives null, and the tile shows
    // the name instead.
    std::shared_ptr<engine::Texture> picture =
        shop && shop->shopIcons ? shop->shopIcons->IconFor(item, shop->productMode) : nullptr;
    if (picture) {
        GameObject* picGo = ui::CreateObject(t, "Picture", {118, 72});
        ui::RectOf(*picGo)->Place({0.5f, 1}, {0, -4}, {118, 72});
        auto* pic = picGo->AddComponent<ui::RawImage>();
        pic->texture = picture;
        // The picture lies over the button, so it is taken out of pointer hits, as are the texts
        // and icons below; the click is meant for the tile.
        pic->raycastTarget = false;
        tile->icon = pic;
    } else {
        ui::Text* name = ui::CreateText(t, "", 19, theme.text, ui::TextAnchor::MiddleCenter, true, {112, 56});
        ui::RectOf(name->gameObject())->Place({0.5f, 0.5f}, {0, 2}, {112, 48});
        name->raycastTarget = false;
        tile->nameLabel = name;
    }

    GameObject* priceRow = ui::CreateObject(t, "Price", {120, 30});
    ui::RectOf(*priceRow)->Place({0.5f, 0}, {0, 6}, {120, 30});
    ui::Image* coin = ui::CreateIcon(&priceRow->transform(), ui::Icon::Coin, 26, Color::white());
    ui::RectOf(coin->gameObject())->Place({0, 0.5f}, {8, 0}, {26, 26});
    coin->raycastTarget = false;
    ui::Text* price = ui::CreateText(&priceRow->transform(), "", 22, theme.text, ui::TextAnchor::MiddleRight, true, {80, 30});
    ui::RectOf(price->gameObject())->Place({1, 0.5f}, {-8, 0}, {80, 30});
    price->raycastTarget = false;
    tile->priceLabel = price;
    // The row holds both the coin and the number, so SetData hides the two together once the good
    // is owned.
    tile->priceRow = priceRow;

    ui::Image* owned = ui::CreateIcon(t, ui::Icon::Check, 32, theme.success);
    ui::RectOf(owned->gameObject())->Place({0.5f, 0}, {0, 8}, {32, 32});
    owned->raycastTarget = false;
    tile->ownedMark = &owned->gameObject();

    // The lock with the level that opens the good, in the tile's top right corner.
    ui::Image* lock = ui::CreateIcon(t, ui::Icon::Lock, 28, theme.text);
    ui::RectOf(lock->gameObject())->Place({1, 1}, {-5, -4}, {28, 28});
    lock->raycastTarget = false;
    ui::Text* level = ui::CreateText(&lock->transform(), "", 13, Color::white(), ui::TextAnchor::MiddleCenter, true, {28, 17});
    // The number is a child of the lock icon, so hiding the lock hides the level as well.
    ui::RectOf(level->gameObject())->Place({0.5f, 0}, {0, 2}, {28, 17});
    level->raycastTarget = false;
    tile->lockImg = &lock->gameObject();
    tile->openeingLevelText = level;

    const DataModel* dm = DataModel::instance();
    // Must come after the references are set, as SetData skips empty ones. Without a data model
    // the level counts as 1, which locks unbought goods with an opening level of 1 or more.
    tile->SetData(&item, dm ? dm->PlayerLevelIndex() : 1);
    return &b->gameObject();
}

// Null in gives null out, so a missing button leaves the controller's label empty.
ui::Text* LabelOf(ui::Button* b) { return b ? b->gameObject().GetComponentInChildren<ui::Text>() : nullptr; }

}  // namespace

// Builds the screen hidden, registers it with the screen manager and returns it. The controller is
// a sibling of the screen's object and not its child, so hiding the screen does not deactivate it.
ShopScreen* AddShopScreen(engine::Transform* root, ScreenManager& sm) {
    engine::Context& ctx = root->context();
    ui::Theme& theme = ui::Theme::Of(ctx);
    // Shorthand for looking up a text in the language in use at the moment of the call.
    auto L = [](std::string_view key) { return LocalizatioManager::GetStringByKey(key); };

    GameObject* go = ui::CreateObject(root, "ShopScreen");
    ui::RectOf(*go)->Stretch();
    auto* screen = go->AddComponent<ShopScreen>();
    // The controller lives while the screen is hidden: the coin store asks it for the first
    // launch's defaults when the menu starts.
    auto* shop = ui::CreateObject(root, "ShopController")->AddComponent<ShopController>();
    screen->controller = shop;
    shop->applyText = L("apply");
    engine::Transform* s = &go->transform();

    ui::Button* back = ui::CreateIconButton(s, ui::Icon::ArrowLeft, ui::ButtonStyle::Secondary, 72);
    back->gameObject().SetName("BackButton");
    ui::RectOf(back->gameObject())->Place({0, 1}, {24, -24}, {72, 72});
    back->onClick.Subscribe([screen] { screen->OnBackButtonClick(); });
    ui::Text* title = ui::CreateText(s, L("shop"), 44, Color::white(), ui::TextAnchor::MiddleLeft, true, {380, 72});
    ui::RectOf(title->gameObject())->Place({0, 1}, {112, -24}, {380, 72});
    title->raycastTarget = false;

    // The balance, top right.
    ui::Image* balance = ui::CreatePanel(s, "Balance", theme.panel, {240, 64});
    ui::RectOf(balance->gameObject())->Place({1, 1}, {-24, -24}, {240, 64});
    balance->raycastTarget = false;
    ui::Image* coin = ui::CreateIcon(&balance->transform(), ui::Icon::Coin, 48, Color::white());
    ui::RectOf(coin->gameObject())->Place({0, 0.5f}, {10, 0}, {48, 48});
    ui::Text* amount = ui::CreateText(&balance->transform(), "0", 30, theme.text, ui::TextAnchor::MiddleRight, true, {160, 56});
    amount->gameObject().SetName("BalanceLabel");
    ui::RectOf(amount->gameObject())->Place({1, 0.5f}, {-16, 0}, {160, 56});
    amount->raycastTarget = false;
    shop->BalanceLabel = amount;
    // Free coins for a rewarded video, beside the balance.
    ui::Button* freeCoins = CreateLocalizedButton(s, "get_free_money_btn", ui::ButtonStyle::Success, {250, 64}, 24);
    freeCoins->gameObject().SetName("FreeCoinsButton");
    // The balance takes 24 + 240 = 264 from the right edge, so 280 leaves a gap of 16 between the
    // two.
    ui::RectOf(freeCoins->gameObject())->Place({1, 1}, {-280, -24}, {250, 64});
    freeCoins->onClick.Subscribe([screen] { screen->OnFreeCoinsBtn(); });

    // Tabs: a grid of twelve, like goods side by side.
    GameObject* tabs = ui::CreateObject(s, "Tabs");
    const float tabsWidth = kTabColumns * kTab.x + (kTabColumns - 1) * 8;
    // Twelve tabs in three columns make four rows: 4 * 46 + 3 * 8 = 208 high. A thirteenth tab
    // would need a fifth row, and then the 4 and the 3 have to change here and in gridTop alike.
    ui::RectOf(*tabs)->Place({0, 1}, {kLeft, -kTop}, {tabsWidth, 4 * kTab.y + 3 * 8});
    auto* tabGrid = tabs->AddComponent<ui::GridLayoutGroup>();
    tabGrid->cellSize = kTab;
    tabGrid->spacing = {8, 8};
    tabGrid->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    tabGrid->constraintCount = kTabColumns;
    for (ProductMode mode : kShopTabOrder) {
        const int m = static_cast<int>(mode);
        ui::Button* tab = ui::CreateButton(&tabs->transform(), L(ProductModeKey(mode)), ui::ButtonStyle::Secondary, kTab, 20);
        tab->gameObject().SetName("Tab_" + std::string(ProductModeKey(mode)));
        // The controller changes mode first, as MarkTab reads the mode from it. The number is
        // captured by value, so each button keeps its own.
        tab->onClick.Subscribe([shop, screen, m] {
            shop->OnBtnChangeMode(m);
            screen->MarkTab();
        });
        // Stored under the mode's number, which is how MarkTab looks it up; kShopTabOrder decides
        // just the order on screen.
        screen->tabButtons[m] = tab;
    }

    // The goods: a grid that scrolls when a tab has more than fit.
    const float gridWidth = kTileColumns * kTile.x + (kTileColumns - 1) * kTileSpacing.x + 16;
    // Below the tabs: 110 + 208 + 12 = 330.
    const float gridTop = kTop + 4 * kTab.y + 3 * 8 + 12;
    // What is left of a height of 720 with 24 free at the bottom: 366. Less the margins that is
    // 350, enough for three rows of tiles (3 * 110 + 2 * 8 = 346); a tenth good makes the list
    // scroll.
    const float gridHeight = 720 - gridTop - 24;
    ui::Image* listBg = ui::CreateImage(s, "Goods", theme.smallRound, Color(1, 1, 1, 0.35f), {gridWidth, gridHeight});
    ui::RectOf(listBg->gameObject())->Place({0, 1}, {kLeft, -gridTop}, {gridWidth, gridHeight});
    GameObject* viewport = ui::CreateObject(&listBg->transform(), "Viewport");
    ui::RectOf(*viewport)->Stretch(8, 8, 8, 8);
    // Cuts off tiles that have scrolled outside the viewport, which would otherwise be drawn over
    // the tabs.
    viewport->AddComponent<ui::RectMask2D>();
    GameObject* content = ui::CreateObject(&viewport->transform(), "Content");
    ui::RectTransform* crt = ui::RectOf(*content);
    // The content spans the viewport's width and hangs from its top edge. With the pivot at the
    // top, added rows lengthen it downwards and the first row stays in place.
    crt->anchorMin = {0, 1};
    crt->anchorMax = {1, 1};
    crt->pivot = {0.5f, 1};
    crt->sizeDelta = {0, 0};
    crt->anchoredPosition = {0, 0};
    auto* grid = content->AddComponent<ui::GridLayoutGroup>();
    grid->cellSize = kTile;
    grid->spacing = kTileSpacing;
    grid->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = kTileColumns;
    auto* fit = content->AddComponent<ui::ContentSizeFitter>();
    // Takes the height from the grid, so the scroll range follows the number of tiles. The zero
    // height set above is just a start.
    fit->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    auto* scroll = listBg->gameObject().AddComponent<ui::ScrollRect>();
    scroll->content = crt;
    scroll->viewport = ui::RectOf(*viewport);
    // The parent for the tiles. Together with tileTemplate it lets the controller fill the list
    // without knowing how a tile is built.
    shop->scrollViewContent = &content->transform();
    shop->tileTemplate = MakeTile;

    // The buy and apply buttons bottom right, beside the preview; the price stands by the buy
    // button and shows with it.
    ui::Button* buy = ui::CreateButton(s, L("buy"), ui::ButtonStyle::Success, {260, 84});
    buy->gameObject().SetName("BuyButton");
    ui::RectOf(buy->gameObject())->Place({1, 0}, {-24, 30}, {260, 84});
    buy->onClick.Subscribe([shop] { shop->OmBuyBtnClick(); });
    shop->BuyButton = buy;
    // Made a child of the buy button, so one SetActive on the button covers the price too.
    ui::Image* priceBg = ui::CreatePanel(&buy->transform(), "PricePanel", theme.panel, {200, 64});
    ui::RectOf(priceBg->gameObject())->Place({0, 0.5f}, {-216, 0}, {200, 64});
    priceBg->raycastTarget = false;
    ui::Image* priceCoin = ui::CreateIcon(&priceBg->transform(), ui::Icon::Coin, 44, Color::white());
    ui::RectOf(priceCoin->gameObject())->Place({0, 0.5f}, {10, 0}, {44, 44});
    ui::Text* price = ui::CreateText(&priceBg->transform(), "", 30, theme.text, ui::TextAnchor::MiddleRight, true, {130, 56});
    price->gameObject().SetName("PriceLabel");
    ui::RectOf(price->gameObject())->Place({1, 0.5f}, {-14, 0}, {130, 56});
    price->raycastTarget = false;
    shop->PriceLabel = price;
    // The selected good's name over the buttons.
    ui::Text* goodName = ui::CreateText(s, "", 32, theme.text, ui::TextAnchor::MiddleRight, true, {560, 48});
    goodName->gameObject().SetName("GoodNameLabel");
    // The buttons reach up to 30 + 84 = 114, so the name at 124 clears them by 10.
    ui::RectOf(goodName->gameObject())->Place({1, 0}, {-28, 124}, {560, 48});
    goodName->raycastTarget = false;
    if (auto* outline = goodName->gameObject().AddComponent<ui::Outline>()) {
        outline->effectColor = Color::white();
        outline->effectDistance = {2, -2};
    }
    shop->NameLabel = goodName;
    // The same function names the tiles, so the label and the list agree on a good's name.
    shop->nameOf = GoodName;
    ui::Text* locked = ui::CreateText(s, "", 28, theme.text, ui::TextAnchor::MiddleRight, true, {560, 84});
    locked->gameObject().SetName("LockedLabel");
    // Same height and bottom offset as the buy and apply buttons, so this text takes their place
    // and would overlap them if shown together.
    ui::RectOf(locked->gameObject())->Place({1, 0}, {-28, 30}, {560, 84});
    locked->raycastTarget = false;
    if (auto* outline = locked->gameObject().AddComponent<ui::Outline>()) {
        outline->effectColor = Color::white();
        outline->effectDistance = {2, -2};
    }
    locked->gameObject().SetActive(false);
    shop->LockedLabel = locked;
    // Puts the level where the translation has its {0}: "Opens at level {0}" with 5 would give
    // "Opens at level 5". The 3 is the length of that mark. A text without it is returned
    // unchanged, and a second mark would stay as it is.
    shop->lockedText = [](int level) {
        std::string text = LocalizatioManager::GetStringByKey("shop_opens_at_level");
        if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, std::to_string(level));
        return text;
    };
    ui::Button* apply = ui::CreateButton(s, L("apply"), ui::ButtonStyle::Primary, {260, 84});
    apply->gameObject().SetName("ApplyButton");
    // The same rectangle as the buy button, so at most one of the two should be active at a time.
    ui::RectOf(apply->gameObject())->Place({1, 0}, {-24, 30}, {260, 84});
    apply->onClick.Subscribe([shop] { shop->OmApplyBtnClick(); });
    shop->ApplyButton = apply;
    shop->ApplyBtnLabel = LabelOf(apply);
    // The price shows with the buy or apply button, never alone.
    buy->gameObject().SetActive(false);
    apply->gameObject().SetActive(false);

    // Not enough coins: a card over the whole screen until OK.
    ui::Image* dim = ui::CreateImage(s, "NotEnoughMoneyPanel", theme.white, Color(0, 0, 0, 0.55f), {1280, 720});
    // Stretches over the whole screen in place of the size given above. It is created after the
    // screen's other children so that it lies on top of them.
    ui::RectOf(dim->gameObject())->Stretch();
    auto* panel = dim->gameObject().AddComponent<NotEnoughMoneyPanel>();
    ui::Image* card = ui::CreatePanel(&dim->transform(), "Card", theme.panel, {600, 280});
    ui::Text* msg = ui::CreateText(&card->transform(), L("not_enough_money"), 34, theme.text, ui::TextAnchor::MiddleCenter, true, {540, 130});
    ui::RectOf(msg->gameObject())->Place({0.5f, 1}, {0, -30}, {540, 130});
    ui::Button* ok = ui::CreateButton(&card->transform(), L("ok"), ui::ButtonStyle::Primary, {220, 80});
    ok->gameObject().SetName("NotEnoughMoneyOkButton");
    ui::RectOf(ok->gameObject())->Place({0.5f, 0}, {0, 30}, {220, 80});
    // OK hides the whole dimmed layer, since the panel component sits on that object and the card
    // is its child.
    ok->onClick.Subscribe([panel] { panel->OnOkClick(); });
    dim->gameObject().SetActive(false);
    shop->NotEnoughMoneyPanel = &dim->gameObject();

    go->SetActive(false);
    sm.shopScreen = screen;
    // The background belongs to the menu and may be absent. The reference then stays empty, and
    // OnShow and OnHide pass over it.
    if (GameObject* bg = root->Find("Background") ? &root->Find("Background")->gameObject() : nullptr)
        screen->menuBackground = bg;

    return screen;
}

// Links the finished screen to the scene's preview and points. Call it before the shop is first
// shown: OnShow skips a missing camera point, preview root or player point. The preview goes to
// the controller, the points stay with the screen.
void ConnectShopPreview(ShopScreen& screen, IShopPreview* preview, engine::Transform* previewRoot,
                        engine::Transform* cameraPoint, engine::Transform* playerPoint) {
    if (ShopController* shop = screen.controller.get()) shop->playerShopPreview = preview;
    screen.previewRoot = previewRoot;
    screen.cameraPoint = cameraPoint;
    screen.playerPoint = playerPoint;
}

}  // namespace game
