#pragma once
// On the character: the vehicle seat switches it off and on again; nothing else reads it.
#include "engine/core/Component.h"

namespace game {

class CharacterInputController : public engine::Component {
public:
    void Enable() { SetEnabled(true); }
    void Disable() { SetEnabled(false); }
};

}  // namespace game
