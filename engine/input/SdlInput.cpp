// SDL input: the window pumps events, this turns them into InputEvents in drawable pixels with
// the origin at the bottom-left.
#include <SDL.h>

#include "engine/input/InputSystem.h"
#include "engine/platform/Window.h"

namespace engine {
namespace {

KeyCode FromScancode(SDL_Scancode s) {
    // Scancodes, not key symbols: WASD stays where it is on any keyboard layout.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (s - SDL_SCANCODE_A));
    // SDL orders the digit row 1 to 9 and then 0, while KeyCode starts at Alpha0, so zero cannot
    // share this offset and has its own case below.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (s - SDL_SCANCODE_F1));
    switch (s) {
        case SDL_SCANCODE_0: return KeyCode::Alpha0;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return KeyCode::Return;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_DELETE: return KeyCode::Delete;
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
        case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        case SDL_SCANCODE_AC_BACK: return KeyCode::Back;
        default: return KeyCode::None;
    }
}

// Folds device and finger into one id, so the same finger number on two devices gives different
// keys: finger 2 on device 5 becomes 2 * 1000003 + 5 = 2000011. Events and LiveTouches must both
// use it, or a finger still down would look missing and be canceled.
int64_t FingerKey(SDL_TouchID device, SDL_FingerID finger) {
    return static_cast<int64_t>(finger) * 1000003 + static_cast<int64_t>(device);
}

// Registers itself as a sink of the window, collects translated events in a queue as they arrive,
// and hands them over at the next Poll. The window is held by reference and used again in the
// destructor, so it must outlive this object.
class SdlInput final : public InputBackend, public IPlatformEventSink {
public:
    explicit SdlInput(Window& w) : window_(w) { window_.AddSink(this); }
    ~SdlInput() override { window_.RemoveSink(this); }

    void OnPlatformEvent(const void* raw) override {
        const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
        InputEvent ev;
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // The system repeats key-down events while a key is held; dropping them leaves one
                // press per hold.
                if (e.key.repeat) return;
                ev.type = InputEvent::Type::Key;
                ev.key = FromScancode(e.key.keysym.scancode);
                ev.down = e.type == SDL_KEYDOWN;
                if (ev.key == KeyCode::None) return;
                break;
            case SDL_TEXTINPUT:
                ev.type = InputEvent::Type::Text;
                ev.text = e.text.text;
                break;
            case SDL_MOUSEMOTION:
                // SDL also makes mouse events out of touches and marks them with this id. The
                // finger cases below already report those touches, so letting these through would
                // count one finger twice.
                if (e.motion.which == SDL_TOUCH_MOUSEID) return;
                ev.type = InputEvent::Type::MouseMove;
                ev.position = FromWindow(e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) return;
                // Input has slots for three buttons only, so side buttons map to -1 and are
                // dropped.
                int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
                if (b < 0) return;
                ev.type = InputEvent::Type::MouseButton;
                ev.button = b;
                ev.down = e.type == SDL_MOUSEBUTTONDOWN;
                ev.position = FromWindow(e.button.x, e.button.y);
                break;
            }
            case SDL_MOUSEWHEEL:
                ev.type = InputEvent::Type::Wheel;
                ev.wheel = {static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)};
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                ev.type = e.type == SDL_FINGERDOWN ? InputEvent::Type::TouchDown
                          : e.type == SDL_FINGERUP ? InputEvent::Type::TouchUp
                                                   : InputEvent::Type::TouchMove;
                ev.touchId = FingerKey(e.tfinger.touchId, e.tfinger.fingerId);
                // SDL gives finger positions as fractions of the window from the top-left. On a
                // 1080 x 1920 drawable, (0.5, 0.25) becomes (540, 1440) from the bottom-left.
                ev.position = {e.tfinger.x * window_.drawableWidth(), (1.0f - e.tfinger.y) * window_.drawableHeight()};
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return;
                ev.type = InputEvent::Type::FocusLost;
                break;
            default: return;
        }
        queue_.push_back(std::move(ev));
    }

    // The time is ignored because queued events have already happened. Clearing the queue
    // afterwards keeps them from being delivered again next frame.
    void Poll(double, std::vector<InputEvent>& out) override {
        for (auto& e : queue_) out.push_back(std::move(e));
        queue_.clear();
    }

    // Asks SDL directly instead of tracking events, so a finger whose end event never came is
    // absent from the list. Without a touch device it returns false, and InputSystem then passes
    // no list at all.
    bool LiveTouches(std::vector<int64_t>& ids) override {
        int devices = SDL_GetNumTouchDevices();
        if (devices <= 0) return false;
        for (int d = 0; d < devices; ++d) {
            SDL_TouchID dev = SDL_GetTouchDevice(d);
            for (int f = 0, n = SDL_GetNumTouchFingers(dev); f < n; ++f)
                if (SDL_Finger* finger = SDL_GetTouchFinger(dev, f)) ids.push_back(FingerKey(dev, finger->id));
        }
        return true;
    }

private:
    // Mouse positions come in window units, which can differ from pixels on high-density screens.
    // With an 800 x 600 window and a 1600 x 1200 drawable, (100, 50) scales to (200, 100) and
    // flips to (200, 1100). A zero window size falls back to a scale of 1 to avoid dividing by
    // zero.
    Vector2 FromWindow(int x, int y) const {
        float sx = window_.width() > 0 ? static_cast<float>(window_.drawableWidth()) / window_.width() : 1;
        float sy = window_.height() > 0 ? static_cast<float>(window_.drawableHeight()) / window_.height() : 1;
        return {x * sx, window_.drawableHeight() - y * sy};
    }
    Window& window_;
    std::vector<InputEvent> queue_;
};

}  // namespace

std::unique_ptr<InputBackend> CreateSdlInput(Window& window) { return std::make_unique<SdlInput>(window); }

}  // namespace engine
