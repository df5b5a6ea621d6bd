// The interface's click: a press of any button of the demo screen is heard in the capture.
#include "tests/audio/AudioFixture.h"

#include "engine/audio/UiSounds.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UI.h"
#include "engine/ui/demo/UIDemo.h"

namespace audiotest {
namespace {

// Sends scripted touches through the real input and interface systems and looks for the click in
// the mix. The test pushes events into a queue it owns; Poll hands them over on a step and empties
// the queue, so each arrives once. The queue must outlive the backend, which keeps only a pointer.
class QueueInput final : public InputBackend {
public:
    explicit QueueInput(std::vector<InputEvent>* queue) : queue_(queue) {}
    void Poll(double, std::vector<InputEvent>& out) override {
        out.insert(out.end(), queue_->begin(), queue_->end());
        queue_->clear();
    }

private:
    std::vector<InputEvent>* queue_;
};

TEST_F(AudioTest, AButtonPressOfTheDemoScreenMakesTheClick) {
    // The click is looked up by name, so the clip is registered under kUiClickClip.
    audio().clips().Add(ConstantClip(0.3f, 0.05, kUiClickClip));
    EnableUiClickSound(ctx_);
    std::vector<InputEvent> queue;
    InputSystem input(ctx_, std::make_unique<QueueInput>(&queue));
    ui::UISystem::Of(ctx_).SetScreenSizeOverride({1280, 720});
    ui::RegisterUIDemoScene(ctx_);
    ctx_.LoadScene("UIDemo");
    Step(3);

    ui::Button* friends = nullptr;
    for (ui::Button* b : ctx_.FindObjectsOfType<ui::Button>()) {
        ui::Text* t = b->GetComponentInChildren<ui::Text>();
        if (t && t->text.find("Friends") != std::string::npos) friends = b;
    }
    ASSERT_TRUE(friends);
    // Brings the layout up to date before the button's rectangle is read.
    ui::Canvas::ForceUpdateCanvases(ctx_);
    const Rect r = ui::RectOf(friends->gameObject())->screenRect();
    const Vector2 centre{r.x + r.width / 2, r.y + r.height / 2};

    Clear();
    Step(10);
    EXPECT_EQ(SoundingFrames(), 0u) << "the screen is quiet before the press";
    auto touch = [&](InputEvent::Type type) {
        InputEvent e;
        e.type = type;
        e.touchId = 0;
        e.position = centre;
        queue.push_back(e);
    };
    touch(InputEvent::Type::TouchDown);
    Step();
    touch(InputEvent::Type::TouchUp);
    // Taken before the step that delivers the release, so the block measured is the one that
    // handles it.
    const size_t pressedAt = frames();
    Step(5);
    EXPECT_NEAR(Measure(pressedAt, pressedAt + kFramesPerStep).left, 0.3, 0.001) << "heard in the frame of the press";
    // 0.05 s is 2205 frames, counted from before the touch went down.
    EXPECT_EQ(SoundingFrames(), static_cast<size_t>(0.05 * kRate)) << "once, and nothing else";
}

}  // namespace
}  // namespace audiotest
