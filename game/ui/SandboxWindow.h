#pragma once
// The sandbox parts of the game window: the save dialog of the pause card, the controls that
// carry, turn, move and throw the held object, and the rotation area that turns it.
#include <ctime>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"

namespace engine::ui { class InputField; class Text; }

namespace game {

class InventoryInputController;

// The dialog that saves the built map under a typed name.
class SaveGamePanel : public engine::Component {
public:
    engine::Ref<engine::ui::InputField> gameNameInput;
    engine::Ref<engine::GameObject> dialog;
    // The title of the last save, and whether it was stored.
    std::string lastTitle;
    bool lastSaved = false;

    // The typed name without "|", then " game_" and the time as a 12-hour "hh:mm:ss".
    static std::string ComposeTitle(const std::string& typed, const std::tm& local);
    void OnSaveBtnClick();
};

// A horizontal drag here turns the held object; the finger that went down here drives it.
class RotationArea : public engine::Component, public engine::ui::IPointerDownHandler,
                     public engine::ui::IPointerUpHandler, public engine::ui::IDragHandler {
public:
    engine::Ref<InventoryInputController> controller;
    void OnPointerDown(engine::ui::PointerEventData& e) override;
    void OnPointerUp(engine::ui::PointerEventData& e) override;
    void OnDrag(engine::ui::PointerEventData& e) override;
};

// The sandbox's messages (a limit reached, ...): one short line on screen, localized when the
// message is a key of the text table, gone after a few seconds.
class SandboxMessageLog : public engine::Component {
public:
    static constexpr float kShowSeconds = 4.0f;
    engine::Ref<engine::ui::Text> label;

    void Show(const std::string& keyOrText);
    const std::string& shownText() const { return shown_; }
    bool visible() const;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    std::string shown_;
    float left_ = 0;
    engine::EventToken token_;
};

}  // namespace game
