/*
 * Times a press and reports it in two ways. OnTouchDown starts the Hold sequence, which adds up
 * frame times, shows the fraction and raises the completion event once; OnTouchUp stops it,
 * reports how far it got and clears the display. A release is reported after a completed hold too.
 */
#include "game/controls/LongTapButton.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Widgets.h"

namespace game {

void LongBtnTapRadialImage::SetValue(float val) {
    if (engine::ui::Image* i = img.get()) i->fillAmount = val;
}

void LongTapBtnUISlider::SetValue(float val) {
    if (engine::ui::Slider* s = slider.get()) s->SetValue(val);
}

namespace {
// Searches depth first below t, not on t itself, and the first updater found wins.
ILongBtnTapUIUpdater* FindUpdater(engine::Transform& t) {
    for (engine::Transform* c : t.children()) {
        for (const auto& comp : c->gameObject().components())
            if (auto* u = dynamic_cast<ILongBtnTapUIUpdater*>(comp.get())) return u;
        if (ILongBtnTapUIUpdater* u = FindUpdater(*c)) return u;
    }
    return nullptr;
}
}  // namespace

void LongTapButton::Start() {
    progressListener_ = FindUpdater(transform());
    Show(0);
}

void LongTapButton::OnDestroy() { OnLongTapUpIncomplete.Clear(); }

void LongTapButton::Show(float v) {
    if (progressListener_) progressListener_->SetValue(v);
}

void LongTapButton::OnTouchDown() {
    holdTime_ = static_cast<float>(context().time().time);
    if (TouchDown) TouchDown();
    // A second press without a release restarts the hold, so two sequences never run together.
    StopSequence(hold_);
    hold_ = StartSequence(Hold());
}

engine::Sequence LongTapButton::Hold() {
    float elapsed = 0;
    while (true) {
        // Tested before the frame's time is added, so the full fraction is shown first. With a
        // period of 1 and frames of 0.25 the fourth pass shows 1 and the fifth completes.
        if (elapsed >= PeriodTime) {
            OnLongTapComplete.Raise();
            co_return;
        }
        elapsed += static_cast<float>(context().time().deltaTime);
        progress_ = PeriodTime > 0 ? elapsed / PeriodTime : 1.0f;
        Show(progress_);
        co_await engine::NextFrame{};
    }
}

void LongTapButton::OnTouchUp() {
    // Raised before progress_ is reset below, since listeners need the fraction reached.
    OnLongTapUpIncomplete.Raise(progress_);
    StopSequence(hold_);
    hold_ = {};
    if (TouchUp) TouchUp(PeriodTime > 0 ? (static_cast<float>(context().time().time) - holdTime_) / PeriodTime : 0.0f);
    Show(0);
    progress_ = 0;
}

}  // namespace game
