#pragma once
// Checks of the game's command line that one flag's own parser cannot make: numbers that
// parse but mean nothing (nan, inf), flags that contradict or need each other, and values
// whose form is known before the game starts (a server address, a room name).
#include <string>

#include "apps/tumbletown/GameApp.h"

namespace tumbletown {

// A flag validator (CLI11's signature): "" unless `text` is a number that is nan or infinite
// (1e999 included). Range checks compare, and nan passes every comparison, so this goes first.
// Text that is no number at all is left to the flag's own conversion.
std::string FiniteNumber(std::string& text);

// "" when the options can run; else one line saying what is wrong, for stderr.
std::string CheckOptions(const GameOptions& options);

}  // namespace tumbletown
