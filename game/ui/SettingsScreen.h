#pragma once
// The settings screen: the name, vibration, the sound volumes and mute, look speed, language
// (switched live), graphics tier, the room server address and the desktop keys. Every control
// stores its value the moment it changes; going back stores the name (whatever the field holds).
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "game/controls/KeyBindings.h"
#include "game/localization/Localization.h"
#include "game/persistence/GameSettings.h"
#include "game/ui/ScreenManager.h"

namespace engine { class Transform; }
namespace engine::ui { class Button; class InputField; class Slider; class Text; class Toggle; }

namespace game {

class SettingsScreen : public BaseScreen {
public:
    engine::Ref<engine::ui::Toggle> vibroToggle;
    engine::Ref<engine::ui::InputField> nameInput;
    engine::Ref<engine::ui::Toggle> muteToggle;
    engine::Ref<engine::ui::Slider> masterVolumeSlider, effectsVolumeSlider, musicVolumeSlider;
    engine::Ref<engine::ui::Slider> lookSensitivitySlider;
    engine::Ref<engine::GameObject> englishMark, russianMark;
    engine::Ref<engine::ui::Text> graphicsLabel;
    engine::Ref<engine::ui::InputField> serverInput;
    engine::Ref<engine::ui::Text> serverMessage;
    struct KeyRow {
        KeyAction action = KeyAction::Jump;
        engine::Ref<engine::ui::Text> keyLabel;  // the bound key's name, or "press a key"
    };
    std::vector<KeyRow> keyRows;

    void handleVibroChange();
    void handlePlayerNameInput();
    void SetCarControlType(int) {}
    // Back first, then the name field's text is stored as the name, even an empty one (the
    // next main menu start then picks a new one).
    void MoveToPreviousScreen() override;
    // While a key is awaited, Escape or the back key only stops waiting.
    void OnBackButtonClick() override;
    void OnShow() override;

    void SetVolume(const char* key, float value);
    void SetMuted(bool muted);
    void SetLookSensitivity(float value);
    void SetLanguage(LanguageKey key);
    void NextGraphicsTier();
    // Stores the field's address when it is host:port; else says how to write it and keeps the
    // stored one.
    bool handleServerAddressInput();
    // The next key pressed (one that can be bound) goes to `action`.
    void StartRebinding(KeyAction action);
    void CancelRebinding();
    bool rebinding() const { return rebinding_; }
    void ResetKeys();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowValues();
    void ShowLanguage();
    void ShowGraphics();
    void ShowKeys();
    bool rebinding_ = false;
    KeyAction rebindAction_ = KeyAction::Jump;
    engine::EventToken languageChanged_;
    bool subscribed_ = false;
};

// Builds the screen under the menu canvas and hands it to the screen manager.
SettingsScreen* AddSettingsScreen(engine::Transform* root, ScreenManager& sm);

}  // namespace game
