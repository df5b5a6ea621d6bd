#pragma once
// Until the UI toolkit lands, screens keep what they show in plain fields; the toolkit binds to
// them later.
#include <string>

namespace game {

struct UiText {
    std::string text;
    bool visible = true;
};

struct UiPanel {
    bool visible = false;
};

}  // namespace game
