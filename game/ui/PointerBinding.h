#pragma once
// Binds an area's pointer down and up to operations of the controls (the look area, the shoot
// and jump buttons): the scene says which call each area makes.
#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"

namespace game {

class PointerBinding : public engine::Component,
                       public engine::ui::IPointerDownHandler,
                       public engine::ui::IPointerUpHandler {
public:
    std::function<void()> onDown;
    std::function<void()> onUp;

    void OnPointerDown(engine::ui::PointerEventData&) override {
        if (onDown) onDown();
    }
    void OnPointerUp(engine::ui::PointerEventData&) override {
        if (onUp) onUp();
    }
};

}  // namespace game
