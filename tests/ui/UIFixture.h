/*
 * Gives UI tests a context, a canvas and scripted input, with no window behind them. The helpers
 * for fingers, keys and text only append to queue_; an event takes effect when Step() runs a frame
 * and the InputSystem polls FakeInput, which drains that queue. So a test queues, steps, then
 * checks, and calls Layout() before it reads rectangles that changed since the last frame.
 * Recorder is a component that notes the pointer and drag callbacks reaching its object.
 */
#pragma once
// A virtual screen for UI tests: a Context on a fixed 60 Hz clock, a canvas, an event system and
// an input backend the test feeds finger by finger. No GL: layout, events and draw lists are
// checked directly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UI.h"

namespace uitest {

using namespace engine;
using namespace engine::ui;
// engine::Image is a picture in memory; on screen it is the UI one.
using Image = engine::ui::Image;

class FakeInput final : public InputBackend {
public:
    // The queue is borrowed and must outlive this backend.
    explicit FakeInput(std::vector<InputEvent>* queue) : queue_(queue) {}
    void Poll(double, std::vector<InputEvent>& out) override {
        for (auto& e : *queue_) out.push_back(e);
        // Clearing after the copy delivers each event once; otherwise a single press would come
        // again every frame.
        queue_->clear();
    }

private:
    std::vector<InputEvent>* queue_;
};

class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scope opens before anything is built in the context and closes last in TearDown.
        scope_ = std::make_unique<Context::Scope>(ctx_);
        input_ = std::make_unique<InputSystem>(ctx_, std::make_unique<FakeInput>(&queue_));
        // Screen and canvas share one size, so canvas units match pixels and the centre is (640,
        // 360), the point many tests tap.
        SetScreen(1280, 720);
        canvasObject_ = CreateCanvas(ctx_, "Canvas", {1280, 720}, 0.5f);
        canvas_ = canvasObject_->GetComponent<Canvas>();
        root_ = &canvasObject_->transform();
    }
    void TearDown() override {
        input_.reset();
        scope_.reset();
    }

    void SetScreen(float w, float h) { UISystem::Of(ctx_).SetScreenSizeOverride({w, h}); }
    void Layout() { Canvas::ForceUpdateCanvases(ctx_); }

    // ---- fingers (device id = finger id here; the Input hands out the lowest free id)
    void Down(int64_t id, Vector2 p) { Push(InputEvent::Type::TouchDown, id, p); }
    void MoveTo(int64_t id, Vector2 p) { Push(InputEvent::Type::TouchMove, id, p); }
    // The position is left at zero; where the finger was comes from the Down or MoveTo before it.
    void Up(int64_t id) { Push(InputEvent::Type::TouchUp, id, {}); }
    void Type(const std::string& text) {
        InputEvent e;
        e.type = InputEvent::Type::Text;
        e.text = text;
        queue_.push_back(e);
    }
    void Key(KeyCode k, bool down) {
        InputEvent e;
        e.type = InputEvent::Type::Key;
        e.key = k;
        e.down = down;
        queue_.push_back(e);
    }
    void Step(int frames = 1) { ctx_.RunFrames(frames); }
    // Press and release go into separate frames, so widgets see a held state between them; a tap
    // therefore costs two frames.
    void Tap(Vector2 p, int64_t id = 0) {
        Down(id, p);
        Step();
        Up(id);
        Step();
    }

    // A plain white box (takes raycasts) placed by anchor = pivot = `at`.
    Image* Box(Transform* parent, const std::string& name, Vector2 at, Vector2 pos, Vector2 size) {
        GameObject* go = ctx_.CreateGameObject(name, parent);
        auto* rt = RectOf(*go);
        rt->Place(at, pos, size);
        return go->AddComponent<Image>();
    }

    UIDrawList Draw() {
        UIDrawList list;
        UISystem::Of(ctx_).Build(list);
        return list;
    }

    // Declared first and so destroyed last, after the scope and the input that refer to it. The
    // fixed step makes 60 frames one second whatever the machine's speed.
    Context ctx_{Context::Options{.seed = 1, .virtualDt = 1.0 / 60}};
    std::unique_ptr<Context::Scope> scope_;
    std::vector<InputEvent> queue_;
    std::unique_ptr<InputSystem> input_;
    GameObject* canvasObject_ = nullptr;
    Canvas* canvas_ = nullptr;
    Transform* root_ = nullptr;

private:
    void Push(InputEvent::Type type, int64_t id, Vector2 p) {
        InputEvent e;
        e.type = type;
        e.touchId = id;
        e.position = p;
        queue_.push_back(e);
    }
};

// Records what reaches an object.
class Recorder final : public Component,
                       public IPointerDownHandler,
                       public IPointerUpHandler,
                       public IPointerClickHandler,
                       public IPointerEnterHandler,
                       public IPointerExitHandler,
                       public IBeginDragHandler,
                       public IDragHandler,
                       public IEndDragHandler {
public:
    std::vector<std::string> log;
    std::vector<int> downIds, upIds, clickIds;
    Vector2 dragSum{};
    // Starts at an id the tests' fingers do not use, so a drag that arrives before its begin fails
    // the check in OnDrag.
    int dragPointer = -100;
    int begins = 0, ends = 0;

    void OnPointerDown(PointerEventData& e) override { log.push_back("down"); downIds.push_back(e.pointerId); }
    void OnPointerUp(PointerEventData& e) override { log.push_back("up"); upIds.push_back(e.pointerId); }
    void OnPointerClick(PointerEventData& e) override { log.push_back("click"); clickIds.push_back(e.pointerId); }
    void OnPointerEnter(PointerEventData&) override { log.push_back("enter"); }
    void OnPointerExit(PointerEventData&) override { log.push_back("exit"); }
    void OnBeginDrag(PointerEventData& e) override { ++begins; dragPointer = e.pointerId; }
    void OnDrag(PointerEventData& e) override {
        EXPECT_EQ(e.pointerId, dragPointer);
        dragSum = dragSum + e.delta;
    }
    void OnEndDrag(PointerEventData&) override { ++ends; }
};

}  // namespace uitest
