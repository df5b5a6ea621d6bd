#pragma once
// A button that measures how long it is held: the hold fraction shows on a child updater (a
// radial fill or a slider) and a hold of PeriodTime completes a long tap.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventSystem.h"

namespace engine::ui { class Image; class Slider; }

namespace game {

class ILongBtnTapUIUpdater {
public:
    virtual ~ILongBtnTapUIUpdater() = default;
    virtual void SetValue(float val) = 0;
};

class LongBtnTapRadialImage : public engine::Component, public ILongBtnTapUIUpdater {
public:
    engine::Ref<engine::ui::Image> img;
    void SetValue(float val) override;

protected:
    void Start() override { SetValue(0); }
};

class LongTapBtnUISlider : public engine::Component, public ILongBtnTapUIUpdater {
public:
    engine::Ref<engine::ui::Slider> slider;
    void SetValue(float val) override;
};

class LongTapButton : public engine::Component,
                      public engine::ui::IPointerDownHandler,
                      public engine::ui::IPointerUpHandler {
public:
    engine::Event<float> OnLongTapUpIncomplete;  // the hold fraction, on every release
    engine::Event<> OnLongTapComplete;
    std::function<void()> TouchDown;
    std::function<void(float)> TouchUp;           // (release - press) / PeriodTime
    float PeriodTime = 1.8f;

    void OnTouchDown();
    void OnTouchUp();
    void OnPointerDown(engine::ui::PointerEventData&) override { OnTouchDown(); }
    void OnPointerUp(engine::ui::PointerEventData&) override { OnTouchUp(); }

    float progress() const { return progress_; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Sequence Hold();
    void Show(float v);

    ILongBtnTapUIUpdater* progressListener_ = nullptr;
    float holdTime_ = 0;
    float progress_ = 0;
    engine::SequenceHandle hold_{};
};

}  // namespace game
