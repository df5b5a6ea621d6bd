#pragma once
// The chat panel of the game window: it holds the chat lines and, while the local player types
// a message on the real keyboard, the line being typed (with the placeholder while it is empty).
#include <string>

#include "engine/core/Component.h"

namespace engine::ui { class Text; }

namespace game {

class ChatWidget : public engine::Component {
public:
    engine::Ref<engine::GameObject> inputLine;  // the typing line's holder
    engine::Ref<engine::ui::Text> inputText;
    bool inputShown = false;
    std::string shownInput;  // what the typing line shows now

protected:
    void Update() override;
};

}  // namespace game
