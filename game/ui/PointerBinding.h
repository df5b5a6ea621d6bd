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
    std::function<void(int)> onDownFinger;  // with the pressing finger's id

    void OnPointerDown(engine::ui::PointerEventData& e) override {
        if (onDown) onDown();
        if (onDownFinger) onDownFinger(e.pointerId);
    }
    void OnPointerUp(engine::ui::PointerEventData&) override {
        if (onUp) onUp();
    }
};

}  // namespace game
