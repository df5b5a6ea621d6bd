#pragma once
// The game window's one-line message log: a short notice that clears itself 3 s after it came;
// a new notice replaces the shown one and starts its own 3 s.
#include <string>

#include "engine/core/Component.h"

namespace engine::ui { class Text; }

namespace game {

class GameMessageLogger : public engine::Component {
public:
    static constexpr float kShowSeconds = 3;
    static GameMessageLogger* instance();

    std::string logTest;                     // what the log shows now ("" when clear)
    engine::Ref<engine::ui::Text> label;     // where it shows, when the window gave one

    void LogMessage(const std::string& msg);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Show();
};

}  // namespace game
