#pragma once
// Interactive widgets: Button, Toggle (+ ToggleGroup), Slider, ScrollRect, InputField (+ the
// TouchScreenKeyboard facade), Dropdown. All are Selectables: `interactable` (and any CanvasGroup
// above with interactable off) switches them off, and their target graphic is tinted for the
// normal, pressed and disabled states.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

class RectTransform;
class Text;

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{1, 1, 1, 1};
    Color pressedColor{0.8f, 0.8f, 0.8f, 1};
    Color disabledColor{0.62f, 0.62f, 0.62f, 0.6f};
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    ColorBlock colors;
    // Scale while pressed (a small squash reads well on touch screens); 1 turns it off.
    float pressedScale = 1;

    // Raised with the finger id: fire and jump buttons act on down and up, not on click.
    Event<int> onPointerDown;
    Event<int> onPointerUp;

    // Own flag and every CanvasGroup above.
    bool IsInteractable() const;
    bool isPressed() const { return !pressing_.empty(); }
    bool isHovered() const { return !hovering_.empty(); }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

protected:
    void Awake() override;
    void OnDisable() override;
    void LateUpdate() override;
    virtual void ApplyState();

    std::set<int> pressing_, hovering_;
    bool scaled_ = false;
};

// Every press of a button or toggle of one context's interface, for feedback that belongs to
// no single widget (the click sound). Raised just before the widget's own callbacks.
struct UIPresses {
    Event<Selectable&> pressed;
    static UIPresses& Of(Context& context);
};

class Button final : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;
    void OnPointerClick(PointerEventData& e) override;
};

class ToggleGroup;

class Toggle final : public Selectable, public IPointerClickHandler {
public:
    Ref<Graphic> graphic;  // the check mark: shown when on
    Event<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on, bool notify = true);
    void SetGroup(ToggleGroup* group);
    ToggleGroup* group() const;
    void OnPointerClick(PointerEventData& e) override;

protected:
    void OnEnable() override;
    void OnDestroy() override;

private:
    void ShowGraphic();
    bool isOn_ = false;
    Ref<ToggleGroup> group_;
};

class ToggleGroup final : public Component {
public:
    bool allowSwitchOff = false;
    const std::vector<Ref<Toggle>>& toggles() const { return toggles_; }
    Toggle* ActiveToggle() const;
    void SetAllTogglesOff(bool notify = true);

private:
    friend class Toggle;
    void Add(Toggle* t);
    void Remove(Toggle* t);
    void TurnedOn(Toggle* t, bool notify);
    std::vector<Ref<Toggle>> toggles_;
};

class Slider final : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    Ref<RectTransform> fillRect;    // stretched from the start to the value
    Ref<RectTransform> handleRect;  // placed at the value
    Direction direction = Direction::LeftToRight;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    Event<float> onValueChanged;

    float value() const { return value_; }
    void SetValue(float v, bool notify = true);
    float normalizedValue() const;
    void SetNormalizedValue(float n, bool notify = true);

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData&) override {}

protected:
    void Start() override { UpdateVisuals(); }

private:
    void FromPointer(Vector2 screen);
    void UpdateVisuals();
    float value_ = 0;
};

class ScrollRect final : public Component,
                         public IInitializePotentialDragHandler,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler,
                         public IScrollHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // null: this object's rect
    bool horizontal = false, vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity left after one second
    float scrollSensitivity = 30;
    Event<Vector2> onValueChanged;

    Vector2 velocity() const { return velocity_; }
    // 0..1 along each axis: x 0 is the left end, y 1 the top.
    Vector2 normalizedPosition();
    void SetNormalizedPosition(Vector2 n);

    void OnInitializePotentialDrag(PointerEventData&) override { velocity_ = {}; }
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

protected:
    void LateUpdate() override;

private:
    float CanvasScale() const;
    // How far the content must move to sit inside the viewport (canvas units).
    Vector2 Overshoot();
    RectTransform* View() const;
    Vector2 velocity_{};
    bool dragging_ = false;
    int dragPointer_ = -100;
    Vector2 lastPosition_{};
};

// The on-screen keyboard facade the chat and input fields use. On desktop (no on-screen
// keyboard) it gathers the text typed on the real keyboard; Return is done, Escape cancels. On a
// touch device it shows a keyboard panel with done and cancel.
class TouchScreenKeyboard {
public:
    enum class Status { Visible, Done, Canceled, LostFocus };
    // Opens (or re-opens) the context's keyboard with a starting text.
    static TouchScreenKeyboard* Open(Context& context, std::string text, int characterLimit = 0);
    // Whether the panel is drawn on screen (a touch device). Off by default.
    static bool onScreen(Context& context);
    static void SetOnScreen(Context& context, bool onScreen);
    // The open keyboard, or null.
    static TouchScreenKeyboard* current(Context& context);

    std::string text;
    int characterLimit = 0;  // in characters (code points); 0: none
    Status status = Status::Visible;
    bool active() const { return status == Status::Visible; }
    bool done() const { return status == Status::Done; }
    bool wasCanceled() const { return status == Status::Canceled; }
    // Adds typed text, keeping the limit (control characters are dropped).
    void Type(std::string_view typed);
    void Backspace();
    void Finish(bool canceled);
    void Close() { if (status == Status::Visible) status = Status::LostFocus; }
    // Counts openings: a field that opened the keyboard knows it has been taken over by another.
    uint64_t session() const { return session_; }

    // Takes this frame's typing; runs once a frame however often it is called (the keyboard's
    // driver and the field reading it both call it, in whatever order they update).
    void Tick(Context& context);

private:
    int64_t lastTick_ = -1;
    uint64_t session_ = 0;
};

class InputField final : public Selectable, public IPointerClickHandler, public ISelectHandler, public IDeselectHandler {
public:
    Ref<Text> textComponent;
    Ref<Graphic> placeholder;
    int characterLimit = 0;  // in characters; 0: none
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Event<const std::string&> onSubmit;

    const std::string& text() const { return text_; }
    // Keeps the limit and drops control characters.
    void SetText(std::string value);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField(bool submit = false);

    void OnPointerClick(PointerEventData& e) override;
    void OnSelect() override {}
    // Tapping elsewhere ends editing; with the on-screen keyboard its own keys end it instead.
    void OnDeselect() override;

protected:
    void Update() override;
    void OnDisable() override;

private:
    void Refresh();
    std::string text_;
    bool focused_ = false;
    float blink_ = 0;
    TouchScreenKeyboard* keyboard_ = nullptr;
    uint64_t session_ = 0;
};

class Dropdown final : public Selectable, public IPointerClickHandler {
public:
    Ref<Text> captionText;
    std::vector<std::string> options;
    Event<int> onValueChanged;

    int value() const { return value_; }
    void SetValue(int v, bool notify = true);
    bool isExpanded() const { return static_cast<bool>(list_); }
    void Show();
    void Hide();
    void RefreshShownValue();
    void OnPointerClick(PointerEventData& e) override;

protected:
    void Start() override { RefreshShownValue(); }
    void OnDisable() override;

private:
    int value_ = 0;
    Ref<GameObject> list_;
};

}  // namespace engine::ui
