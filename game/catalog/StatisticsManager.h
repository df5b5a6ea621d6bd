#pragma once
// The experience entry point that tells listeners (the menu's level widget).
#include "engine/core/Event.h"

namespace game {

class StatisticsManager {
public:
    static engine::Event<>& ExpChanged();
    // Adds to the stored experience, then raises ExpChanged.
    static void AddExp(int val);
};

}  // namespace game
