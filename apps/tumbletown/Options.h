#pragma once
// Checks of the game's command line that one flag's own parser cannot make: flags that
// contradict or need each other, and values whose form is known before the game starts (a
// server address, a room name). Numbers are checked by their flags (apps/FiniteNumber.h).
#include <string>

#include "apps/tumbletown/GameApp.h"

namespace tumbletown {

// "" when the options can run; else one line saying what is wrong, for stderr.
std::string CheckOptions(const GameOptions& options);

}  // namespace tumbletown
