/*
 * Builds the settings screen in code and links its controls to stored values. AddSettingsScreen
 * makes the widgets and points their events at SettingsScreen methods, which write to the stores
 * as soon as a control changes. Data comes back through ShowValues, which OnShow runs, so the
 * panel is filled from the stores each time it is shown. Rebinding a key takes several frames:
 * StartRebinding sets a waiting flag, Update looks for the key, and CancelRebinding or ResetKeys
 * ends the wait. Texts set here by hand are rewritten when LanguageChanged fires, as long as the
 * screen is subscribed.
 */
#include "game/ui/SettingsScreen.h"

#include <algorithm>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/store/ContextStore.h"
#include "engine/ui/UI.h"
#include "game/core/GameContext.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/persistence/Prefs.h"
#include "game/persistence/StorageController.h"
#include "game/ui/MenuWidgets.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::KeyCode;
using engine::Vector2;

namespace {

float StoredFloat(const char* key, float def) {
    const engine::SettingsStore* s = engine::GetSettingsStore(CurrentContext());
    return s ? std::clamp(s->GetFloat(key, def), 0.0f, 1.0f) : def;
}

// Auto leaves the switch and shares the final return with a value outside the enum, so the result
// is a usable key in either case.
std::string_view TierKey(GraphicsTier tier) {
    switch (tier) {
        case GraphicsTier::Low: return "graphics_low";
        case GraphicsTier::High: return "graphics_high";
        case GraphicsTier::Auto: break;
    }
    return "graphics_auto";
}

// Count is no action, so it falls out of the switch to the empty key. An action added to the enum
// needs its case here, or its row gets no title key.
std::string_view ActionKey(KeyAction action) {
    switch (action) {
        case KeyAction::Jump: return "key_jump";
        case KeyAction::JetPack: return "key_jetpack";
        case KeyAction::Grenade: return "key_grenade";
        case KeyAction::Reload: return "key_reload";
        case KeyAction::Camera: return "key_camera";
        case KeyAction::GetIn: return "key_get_in";
        case KeyAction::Sniper: return "key_sniper";
        case KeyAction::Count: break;
    }
    return "";
}

}  // namespace

// The handler covers the texts and marks that this screen sets itself; labels tied to a key look
// after themselves. It captures `this`, so the subscription must not outlive the screen: OnDestroy
// ends it.
void SettingsScreen::Start() {
    languageChanged_ = LocalizatioManager::LanguageChanged().Subscribe([this] {
        ShowLanguage();
        ShowGraphics();
        ShowKeys();
    });
    subscribed_ = true;
}

// The screen is built inactive and may be destroyed before Start has run. `subscribed_` is then
// still false, and the token, which names no subscription, is not used.
void SettingsScreen::OnDestroy() {
    if (subscribed_) LocalizatioManager::LanguageChanged().Unsubscribe(languageChanged_);
    subscribed_ = false;
}

// The wait is dropped before the values are drawn, so ShowValues ends with key names in the rows
// and no prompt left from the last visit.
void SettingsScreen::OnShow() {
    CancelRebinding();
    ShowValues();
}

// Copies the stored state into the controls. Each reference is tested by itself, so a screen built
// without one of them still fills the others.
void SettingsScreen::ShowValues() {
    // The stored name, so that going back keeps it rather than storing an empty field.
    if (ui::InputField* f = nameInput.get()) f->SetText(StorageController::PlayerName());
    if (ui::Toggle* t = vibroToggle.get()) t->SetIsOn(StorageController::IsVibroAllowed() != 0, false);
    // The mute flag is kept as an integer, where anything but 0 means muted. Without a store the
    // toggle shows sound as on.
    if (ui::Toggle* t = muteToggle.get()) {
        const engine::SettingsStore* s = engine::GetSettingsStore(context());
        t->SetIsOn(s && s->GetInt(engine::kSoundMutedKey, 0) != 0, false);
    }
    if (ui::Slider* s = masterVolumeSlider.get()) s->SetValue(StoredFloat(engine::kMasterVolumeKey, 1), false);
    if (ui::Slider* s = effectsVolumeSlider.get()) s->SetValue(StoredFloat(engine::kEffectsVolumeKey, 1), false);
    if (ui::Slider* s = musicVolumeSlider.get()) s->SetValue(StoredFloat(engine::kMusicVolumeKey, 1), false);
    if (ui::Slider* s = lookSensitivitySlider.get()) s->SetValue(settings::LookSensitivity(), false);
    if (ui::InputField* f = serverInput.get()) {
        // Until the player picks one, the server the game is using.
        const MultiplayerController* mc = MultiplayerController::instance();
        // An address the player has stored wins, even when the controller is on another server.
        // With none stored, the controller's address is shown if it passes the address check; if
        // there is no controller or the check fails, the field gets what
        // settings::RoomServerAddress returns.
        const bool chosen = prefs::HasKey(keys::RoomServerAddress);
        f->SetText(!chosen && mc && settings::IsRoomServerAddress(mc->serverAddress) ? mc->serverAddress
                                                                                     : settings::RoomServerAddress());
    }
    // A complaint about an address typed on an earlier visit no longer fits the field, which has
    // just been refilled.
    if (ui::Text* t = serverMessage.get()) t->text.clear();
    ShowLanguage();
    ShowGraphics();
    ShowKeys();
}

// Stored as 1 or 0, which ShowValues turns back into a bool by comparing with 0.
void SettingsScreen::handleVibroChange() {
    if (const ui::Toggle* t = vibroToggle.get()) StorageController::SetIsVibroAllowed(t->isOn() ? 1 : 0);
}

// Runs when editing of the name field ends. An empty field is ignored, so clearing it and clicking
// elsewhere keeps the stored name; storing an empty one is left to MoveToPreviousScreen.
void SettingsScreen::handlePlayerNameInput() {
    const ui::InputField* f = nameInput.get();
    if (!f || f->text().empty()) return;
    context().log().Info("handlePlayerNameInput = {}", f->text());
    StorageController::SetPlayerName(f->text());
}

// The wait ends first, so no prompt stays behind on a hidden panel. The base call then hides this
// panel and shows the previous one; the field can still be read, since the panel is deactivated
// and not destroyed. With no previous screen HideScreen does nothing, yet the name is still
// stored.
void SettingsScreen::MoveToPreviousScreen() {
    CancelRebinding();
    BaseScreen::MoveToPreviousScreen();
    if (const ui::InputField* f = nameInput.get()) StorageController::SetPlayerName(f->text());
}

// ScreenManager::Update calls this when Escape or the back key is released, so while a key is
// awaited it takes two presses to leave: the first ends the wait, the second goes back.
void SettingsScreen::OnBackButtonClick() {
    if (rebinding_) {
        CancelRebinding();
        return;
    }
    MoveToPreviousScreen();
}

// `key` says which volume is meant, so one method serves three sliders. The value is limited on
// writing as StoredFloat limits it on reading: 1.2 is stored as 1. Without a store the change is
// dropped.
void SettingsScreen::SetVolume(const char* key, float value) {
    if (engine::SettingsStore* s = engine::GetSettingsStore(context())) s->SetFloat(key, std::clamp(value, 0.0f, 1.0f));
}

// Mute has its own key and leaves the volumes alone, so the sliders keep their levels while the
// sound is off.
void SettingsScreen::SetMuted(bool muted) {
    if (engine::SettingsStore* s = engine::GetSettingsStore(context())) s->SetInt(engine::kSoundMutedKey, muted ? 1 : 0);
}

// No clamp here: the range comes from minValue and maxValue, which AddSettingsScreen sets on the
// slider.
void SettingsScreen::SetLookSensitivity(float value) { settings::SetLookSensitivity(value); }

void SettingsScreen::SetLanguage(LanguageKey key) {
    // Every keyed label re-reads its text; ShowLanguage follows through LanguageChanged.
    LocalizatioManager::ChangeLanguage(key);
    // Called directly as well, so the marks are right even when no LanguageChanged reaches this
    // screen, as before Start has subscribed.
    ShowLanguage();
}

// One test drives both marks, so one of them is on and the other off. Any language other than
// Russian counts as English here.
void SettingsScreen::ShowLanguage() {
    const bool russian = LocalizatioManager::currentLangKey() == LanguageKey::Russian;
    if (GameObject* g = englishMark.get()) g->SetActive(!russian);
    if (GameObject* g = russianMark.get()) g->SetActive(russian);
}

// Steps from the stored tier, and the remainder wraps the last value round: 0 gives 1, 1 gives 2,
// 2 gives 0. This relies on the tiers having the values 0 to 2, so a new tier means changing the 3
// and TierKey too.
void SettingsScreen::NextGraphicsTier() {
    const int next = (static_cast<int>(settings::StoredGraphicsTier()) + 1) % 3;
    settings::SetGraphicsTier(static_cast<GraphicsTier>(next));
    ShowGraphics();
}

// Shows the stored choice, so Auto reads as Auto. The text is set by hand and not tied to a key,
// which is why the LanguageChanged handler calls this again.
void SettingsScreen::ShowGraphics() {
    if (ui::Text* t = graphicsLabel.get()) t->text = LocalizatioManager::GetStringByKey(TierKey(settings::StoredGraphicsTier()));
}

// Returns false both when the field is missing and when the address is refused. A refused text
// stays in the field for the player to correct, and the next ShowValues replaces it; an accepted
// one clears the message.
bool SettingsScreen::handleServerAddressInput() {
    const ui::InputField* f = serverInput.get();
    if (!f) return false;
    const bool ok = settings::SetRoomServerAddress(f->text());
    if (ui::Text* t = serverMessage.get()) t->text = ok ? std::string() : LocalizatioManager::GetStringByKey("bad_server_address");
    return ok;
}

// One action is awaited at a time. Clicking a second row moves the wait there, and ShowKeys gives
// the first row its key name back.
void SettingsScreen::StartRebinding(KeyAction action) {
    rebinding_ = true;
    rebindAction_ = action;
    ShowKeys();
}

// Returns at once when nothing is awaited, so callers need not check first. The old binding stays,
// because Update calls Bind only once a key has been found.
void SettingsScreen::CancelRebinding() {
    if (!rebinding_) return;
    rebinding_ = false;
    ShowKeys();
}

// The flag is cleared before the rows are drawn, so a row that was waiting shows its default key
// and not the prompt.
void SettingsScreen::ResetKeys() {
    rebinding_ = false;
    keybindings::ResetAll();
    ShowKeys();
}

// Redraws all rows, as a reset or a language change touches more than one. `rebindAction_` keeps
// its value after a wait ends, so the flag has to be tested along with it, or the last row bound
// would go on showing the prompt.
void SettingsScreen::ShowKeys() {
    for (KeyRow& row : keyRows) {
        ui::Text* t = row.keyLabel.get();
        if (!t) continue;
        t->text = rebinding_ && row.action == rebindAction_ ? LocalizatioManager::GetStringByKey("press_a_key")
                                                            : std::string(engine::KeyName(keybindings::BoundKey(row.action)));
    }
}

// Takes the first bindable key that went down in this frame, in key code order, so of two pressed
// together the lower code wins. If none of the pressed keys can be bound, the wait goes on.
void SettingsScreen::Update() {
    if (!rebinding_) return;
    const engine::Input& in = engine::Input::Of(context());
    if (!in.anyKeyDown()) return;
    for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k) {
        const auto key = static_cast<KeyCode>(k);
        if (!in.GetKeyDown(key) || !IsBindableKey(key)) continue;
        keybindings::Bind(rebindAction_, key);
        // Cleared before ShowKeys, which would otherwise still draw the prompt in this row.
        rebinding_ = false;
        ShowKeys();
        return;
    }
}

// ---- the scene

namespace {

// A row is 52 high and the next starts 60 lower, which leaves a gap of 8.
constexpr float kRowHeight = 52;
constexpr float kRowStep = 60;

// A row's title on the left of a card.
void RowTitle(engine::Transform* card, std::string_view key, float y, float width = 210) {
    ui::Theme& theme = ui::Theme::Of(card->context());
    ui::Text* t = CreateLocalizedText(card, key, 26, theme.text, ui::TextAnchor::MiddleLeft, true, {width, kRowHeight});
    // Offsets count from the card's top left corner, so y is negative and falls row by row. With
    // the default width a title ends at 24 + 210 = 234, 10 short of the controls at 244.
    ui::RectOf(t->gameObject())->Place({0, 1}, {24, y}, {width, kRowHeight});
}

// The slider is 40 high in a row of 52, so it is moved down by (52 - 40) / 2 = 6 to sit level with
// its title.
ui::Slider* SliderRow(engine::Transform* card, std::string_view key, const char* name, float y) {
    RowTitle(card, key, y);
    ui::Slider* s = ui::CreateSlider(card, 1, {320, 40});
    s->gameObject().SetName(name);
    ui::RectOf(s->gameObject())->Place({0, 1}, {244, y - 6}, {320, 40});
    return s;
}

// The badge is a child of its language button, so it moves with it; ShowLanguage switches it on
// and off.
GameObject* Mark(ui::Button* b) { return CreateSelectionBadge(&b->transform()); }

}  // namespace

// Values given to the controls while building, such as vibration on, last until the first show,
// when ShowValues overwrites them. The event handlers hold a plain pointer to the screen; the
// controls sit under the screen's own object.
SettingsScreen* AddSettingsScreen(engine::Transform* root, ScreenManager& sm) {
    ui::Theme& theme = ui::Theme::Of(root->context());
    GameObject* go = ui::CreateObject(root, "SettingsScreen");
    ui::RectOf(*go)->Stretch();
    auto* screen = go->AddComponent<SettingsScreen>();
    ui::Text* title = CreateLocalizedText(&go->transform(), "settings", 44, Color::white(), ui::TextAnchor::MiddleCenter, true, {900, 64});
    ui::RectOf(title->gameObject())->Place({0.5f, 1}, {0, -24}, {900, 64});
    ui::Button* back = ui::CreateIconButton(&go->transform(), ui::Icon::ArrowLeft, ui::ButtonStyle::Secondary, 72);
    back->gameObject().SetName("BackButton");
    ui::RectOf(back->gameObject())->Place({0, 1}, {24, -24}, {72, 72});
    // The wait is cancelled first, so OnBackButtonClick finds nothing to cancel and the arrow
    // leaves in one click, unlike Escape.
    back->onClick.Subscribe([screen] {
        screen->CancelRebinding();
        screen->OnBackButtonClick();
    });

    // The player and the game: one card on the left.
    ui::Image* left = ui::CreatePanel(&go->transform(), "GeneralCard", theme.panel, {600, 600});
    ui::RectOf(left->gameObject())->Place({0.5f, 1}, {-300, -104}, {600, 600});
    engine::Transform* l = &left->transform();
    // The offset of the current row from the card's top. It drops by 60 a row: -16 for the name,
    // -76 for the toggles, down to -496 for the server, the ninth row.
    float y = -16;
    RowTitle(l, "player_name", y);
    ui::InputField* name = ui::CreateInputField(l, LocalizatioManager::GetStringByKey("toch_to_enter_name"), 20, {320, kRowHeight});
    name->gameObject().SetName("NameInput");
    ui::RectOf(name->gameObject())->Place({0, 1}, {244, y}, {320, kRowHeight});
    // The prompt was passed in as finished text; tying it to its key lets it follow a change of
    // language.
    if (auto* ph = name->placeholder.get()) Localize(ph->gameObject().GetComponent<ui::Text>(), "toch_to_enter_name");
    name->onEndEdit.Subscribe([screen](const std::string&) { screen->handlePlayerNameInput(); });
    screen->nameInput = name;

    y -= kRowStep;
    ui::Toggle* vibro = ui::CreateToggle(l, LocalizatioManager::GetStringByKey("vibration"), true, {260, kRowHeight});
    vibro->gameObject().SetName("VibrationToggle");
    Localize(vibro->gameObject().GetComponentInChildren<ui::Text>(), "vibration");
    ui::RectOf(vibro->gameObject())->Place({0, 1}, {24, y}, {260, kRowHeight});
    vibro->onValueChanged.Subscribe([screen](bool) { screen->handleVibroChange(); });
    screen->vibroToggle = vibro;
    ui::Toggle* mute = ui::CreateToggle(l, LocalizatioManager::GetStringByKey("mute"), false, {260, kRowHeight});
    mute->gameObject().SetName("MuteToggle");
    Localize(mute->gameObject().GetComponentInChildren<ui::Text>(), "mute");
    // Two toggles share this row: the first ends at 24 + 260 = 284, this one starts 20 further on
    // and ends at 564, level with the 320 wide controls.
    ui::RectOf(mute->gameObject())->Place({0, 1}, {304, y}, {260, kRowHeight});
    mute->onValueChanged.Subscribe([screen](bool on) { screen->SetMuted(on); });
    screen->muteToggle = mute;

    y -= kRowStep;
    screen->masterVolumeSlider = SliderRow(l, "master_volume", "MasterVolumeSlider", y);
    screen->masterVolumeSlider->onValueChanged.Subscribe([screen](float v) { screen->SetVolume(engine::kMasterVolumeKey, v); });
    y -= kRowStep;
    screen->effectsVolumeSlider = SliderRow(l, "effects_volume", "EffectsVolumeSlider", y);
    screen->effectsVolumeSlider->onValueChanged.Subscribe([screen](float v) { screen->SetVolume(engine::kEffectsVolumeKey, v); });
    y -= kRowStep;
    screen->musicVolumeSlider = SliderRow(l, "music_volume", "MusicVolumeSlider", y);
    screen->musicVolumeSlider->onValueChanged.Subscribe([screen](float v) { screen->SetVolume(engine::kMusicVolumeKey, v); });
    y -= kRowStep;
    ui::Slider* look = SliderRow(l, "look_sensitivity", "LookSensitivitySlider", y);
    // The range is set here, before any ShowValues puts the stored sensitivity into the slider.
    // The volume sliders keep the range they were created with.
    look->minValue = settings::kMinLookSensitivity;
    look->maxValue = settings::kMaxLookSensitivity;
    look->onValueChanged.Subscribe([screen](float v) { screen->SetLookSensitivity(v); });
    screen->lookSensitivitySlider = look;

    y -= kRowStep;
    RowTitle(l, "language", y);
    ui::Button* en = CreateLocalizedButton(l, "lang_english", ui::ButtonStyle::Neutral, {156, kRowHeight}, 24);
    en->gameObject().SetName("EnglishButton");
    ui::RectOf(en->gameObject())->Place({0, 1}, {244, y}, {156, kRowHeight});
    en->onClick.Subscribe([screen] { screen->SetLanguage(LanguageKey::English); });
    screen->englishMark = Mark(en);
    ui::Button* ru = CreateLocalizedButton(l, "lang_russian", ui::ButtonStyle::Neutral, {156, kRowHeight}, 24);
    ru->gameObject().SetName("RussianButton");
    // Two buttons of 156 and a gap of 8 fill the 320 that other rows give to one control: 244 to
    // 400, then 408 to 564.
    ui::RectOf(ru->gameObject())->Place({0, 1}, {408, y}, {156, kRowHeight});
    ru->onClick.Subscribe([screen] { screen->SetLanguage(LanguageKey::Russian); });
    screen->russianMark = Mark(ru);

    y -= kRowStep;
    RowTitle(l, "graphics", y);
    // Made without text; ShowGraphics writes the tier's name into the label found below.
    ui::Button* tier = ui::CreateButton(l, "", ui::ButtonStyle::Secondary, {320, kRowHeight}, 24);
    tier->gameObject().SetName("GraphicsButton");
    ui::RectOf(tier->gameObject())->Place({0, 1}, {244, y}, {320, kRowHeight});
    tier->onClick.Subscribe([screen] { screen->NextGraphicsTier(); });
    screen->graphicsLabel = tier->gameObject().GetComponentInChildren<ui::Text>();

    y -= kRowStep;
    RowTitle(l, "room_server", y);
    ui::InputField* server = ui::CreateInputField(l, std::string(settings::kDefaultRoomServer), 64, {320, kRowHeight});
    server->gameObject().SetName("ServerInput");
    ui::RectOf(server->gameObject())->Place({0, 1}, {244, y}, {320, kRowHeight});
    server->onEndEdit.Subscribe([screen](const std::string&) { screen->handleServerAddressInput(); });
    screen->serverInput = server;
    ui::Text* serverMessage = ui::CreateText(l, "", 22, theme.danger, ui::TextAnchor::MiddleLeft, false, {320, 30});
    serverMessage->gameObject().SetName("ServerMessage");
    // Just under the last row: -496 - 52 - 2 = -550, and 30 high it ends at -580, inside the
    // card's 600.
    ui::RectOf(serverMessage->gameObject())->Place({0, 1}, {244, y - kRowHeight - 2}, {320, 30});
    screen->serverMessage = serverMessage;

    // Desktop keys: one card on the right.
    ui::Image* right = ui::CreatePanel(&go->transform(), "KeysCard", theme.panel, {460, 600});
    ui::RectOf(right->gameObject())->Place({0.5f, 1}, {340, -104}, {460, 600});
    engine::Transform* r = &right->transform();
    ui::Text* keysTitle = CreateLocalizedText(r, "key_bindings", 30, theme.text, ui::TextAnchor::MiddleCenter, true, {400, 48});
    ui::RectOf(keysTitle->gameObject())->Place({0.5f, 1}, {0, -12}, {400, 48});
    y = -70;
    // Rows start at -70 and go down by 64. A seventh stands at -454 and ends at -506, clear of the
    // reset button, whose top edge is at -532.
    for (KeyAction action : kKeyActions) {
        RowTitle(r, ActionKey(action), y, 230);
        ui::Button* key = ui::CreateButton(r, "", ui::ButtonStyle::Neutral, {180, 52}, 24);
        key->gameObject().SetName("Key" + std::string(KeyActionName(action)) + "Button");
        ui::RectOf(key->gameObject())->Place({0, 1}, {256, y}, {180, 52});
        // The action is captured by value, since the loop variable changes with each row.
        key->onClick.Subscribe([screen, action] { screen->StartRebinding(action); });
        screen->keyRows.push_back({action, key->gameObject().GetComponentInChildren<ui::Text>()});
        y -= 64;
    }
    ui::Button* reset = CreateLocalizedButton(r, "reset_keys", ui::ButtonStyle::Secondary, {260, 52}, 24);
    reset->gameObject().SetName("ResetKeysButton");
    ui::RectOf(reset->gameObject())->Place({0.5f, 0}, {0, 16}, {260, 52});
    reset->onClick.Subscribe([screen] { screen->ResetKeys(); });

    // Hidden until ScreenManager::ShowScreen activates it, which also fills in the values through
    // OnShow.
    go->SetActive(false);
    sm.settingsScreen = screen;
    return screen;
}

}  // namespace game
