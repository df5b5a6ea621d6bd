#pragma once
// Feeds a Context's Input from a backend once a frame, before anything that reads it: it polls
// on the Context's onNetworkDispatch hook, the first thing in a frame (so Update, FixedUpdate and
// timed sequences all see the same input).
//
//   engine::InputSystem input(ctx, engine::CreateSdlInput(*window));          // desktop
//   engine::InputSystem input(ctx, engine::ScriptedInput::Load(path, &why));  // --input-script
//   ... engine::Input::Of(ctx).GetKey(engine::KeyCode::W) ...
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/input/Input.h"

namespace engine {

class Window;

class InputBackend {
public:
    virtual ~InputBackend() = default;
    // Appends what happened up to `now` (seconds of the Context's unscaled clock).
    virtual void Poll(double now, std::vector<InputEvent>& out) = 0;
    // Backends that can list the fingers still on the device fill ids and return true; the
    // input then cancels any finger that vanished without an end event.
    virtual bool LiveTouches(std::vector<int64_t>& /*ids*/) { return false; }
    // Desktop backends let the left mouse button act as finger 0.
    virtual bool mouseActsAsTouch() const { return true; }
};

class InputSystem {
public:
    InputSystem(Context& context, std::unique_ptr<InputBackend> backend);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Polls and applies now (the hook calls this once a frame).
    void Update();
    InputBackend* backend() { return backend_.get(); }
    Input& input() { return Input::Of(context_); }

private:
    Context& context_;
    std::unique_ptr<InputBackend> backend_;
    EventToken token_;
    std::vector<InputEvent> events_;
    std::vector<int64_t> live_;
};

// Plays back a JSON timeline (tests, bots, demonstrations). Each entry has "t" in seconds and one
// of:
//   "key": "W", "down": true
//   "touch": {"id": 0, "phase": "began"|"moved"|"ended"|"canceled"|"lost", "x": px, "y": py}
//       ("lost": the device forgets the finger without telling; the input reports it canceled)
//   "mouse": {"x": px, "y": py, "button": 0, "down": true}   (button/down optional: a move)
//   "wheel": {"x": 0, "y": 1}
//   "text": "typed"
//   "focus": false                                           (the window lost focus)
// Positions are pixels from the bottom-left. Entries play in time order (ties in file order).
class ScriptedInput final : public InputBackend {
public:
    // Null with a reason naming the bad entry when the text is not such a timeline.
    static std::unique_ptr<ScriptedInput> Parse(const std::string& json, std::string* error = nullptr);
    static std::unique_ptr<ScriptedInput> Load(const std::string& path, std::string* error = nullptr);

    void Poll(double now, std::vector<InputEvent>& out) override;
    bool LiveTouches(std::vector<int64_t>& ids) override;
    bool finished() const { return next_ >= timeline_.size(); }
    double duration() const { return timeline_.empty() ? 0 : timeline_.back().t; }

private:
    struct Timed {
        double t;
        InputEvent event;
        bool lost = false;
    };
    std::vector<Timed> timeline_;
    size_t next_ = 0;
    std::vector<int64_t> down_;
};

// Reads the window's SDL events: keys, text, mouse, wheel, and real touch-screen fingers.
std::unique_ptr<InputBackend> CreateSdlInput(Window& window);

}  // namespace engine
