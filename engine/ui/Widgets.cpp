/*
 * Turns pointer, scroll and keyboard input into widget state, and widget state into visuals and
 * events. For the Selectable widgets, input passes the IsInteractable check, reaches a setter such
 * as SetIsOn or SetValue, and the setter redraws before it raises its change event, so listeners
 * see the new value. ScrollRect is a plain Component: handlers move the content, and LateUpdate
 * adds the glide and holds it inside the viewport. Text entry shares one keyboard per context. An
 * InputField opens it, copies its text every frame, and compares session numbers to learn whether
 * another opener has taken it over.
 */
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

// ---- Selectable

void Selectable::Awake() {
    RectOf(gameObject());
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

// Climbs from this object to the root and stops at the first enabled CanvasGroup that is off.
// Disabled groups are skipped, as if they were not there.
bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    for (const GameObject* g = &gameObject(); g; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr) {
        bool stop = false;
        for (auto* cg : g->GetComponents<CanvasGroup>()) {
            if (!cg->enabled()) continue;
            if (!cg->interactable) return false;
            stop = stop || cg->ignoreParentGroups;
        }
        // Tested only after all groups on this object were checked, so an off group beside the
        // ignoring one still counts. With ignoreParentGroups set on a dialog, a button inside
        // stays usable while a group higher up is off.
        if (stop) break;
    }
    return true;
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (!IsInteractable()) return;
    // Holds ids rather than a flag: with two fingers down, the widget stays pressed until the
    // second one lifts.
    pressing_.insert(e.pointerId);
    ApplyState();
    onPointerDown.Raise(e.pointerId);
}

void Selectable::OnPointerUp(PointerEventData& e) {
    // Nothing is erased when the press was refused or OnDisable has already released it, so no
    // stray or second up event follows.
    if (pressing_.erase(e.pointerId) == 0) return;
    ApplyState();
    onPointerUp.Raise(e.pointerId);
}

void Selectable::OnPointerEnter(PointerEventData& e) { hovering_.insert(e.pointerId); ApplyState(); }
void Selectable::OnPointerExit(PointerEventData& e) { hovering_.erase(e.pointerId); ApplyState(); }

void Selectable::OnDisable() {
    // A hidden button lets go: its up callbacks still run so nothing stays held.
    std::set<int> held;
    // The set is emptied before the callbacks run, so they see isPressed() as false, and changes
    // they cause to pressing_ cannot disturb the loop below.
    held.swap(pressing_);
    hovering_.clear();
    for (int id : held) onPointerUp.Raise(id);
    ApplyState();
}

// The flags, colours and CanvasGroups are plain fields that announce no change, so the look is
// worked out again each frame.
void Selectable::LateUpdate() { ApplyState(); }

void Selectable::ApplyState() {
    const bool on = IsInteractable();
    if (!on) pressing_.clear();
    // Disabled wins over pressed, and pressed over hovered: a held button under the pointer shows
    // pressedColor.
    Color c = !on ? colors.disabledColor : isPressed() ? colors.pressedColor : isHovered() ? colors.highlightedColor : colors.normalColor;
    if (Graphic* g = targetGraphic.get()) g->tint = c;
    if (pressedScale != 1) {
        const bool want = on && isPressed();
        // The scale is written only when the pressed state flips, which leaves it free for other
        // code, such as a tween, in between. Release sets it to 1, not to whatever it was before
        // the press.
        if (want != scaled_) {
            scaled_ = want;
            const float s = want ? pressedScale : 1.0f;
            transform().SetLocalScale({s, s, 1});
        }
    }
}

// ---- Button

UIPresses& UIPresses::Of(Context& context) { return context.Static<UIPresses>(); }

void Button::OnPointerClick(PointerEventData&) {
    if (!IsInteractable()) return;
    UIPresses::Of(context()).pressed.Raise(*this);
    onClick.Raise();
}

// ---- Toggle

void Toggle::OnEnable() {
    // Runs on every enable. Add skips a toggle that is already listed, so re-enabling does not
    // duplicate it.
    if (ToggleGroup* g = group_.get()) g->Add(this);
    ShowGraphic();
}

void Toggle::OnDestroy() {
    if (ToggleGroup* g = group_.get()) g->Remove(this);
}

ToggleGroup* Toggle::group() const { return group_.get(); }

void Toggle::SetGroup(ToggleGroup* g) {
    // Leaves the old group before joining the new one, so no toggle is listed in two groups. A
    // toggle that joins while on turns the new group's others off without events.
    if (ToggleGroup* old = group_.get()) old->Remove(this);
    group_ = g;
    if (g) {
        g->Add(this);
        if (isOn_) g->TurnedOn(this, false);
    }
}

void Toggle::SetIsOn(bool on, bool notify) {
    if (on == isOn_) return;
    ToggleGroup* g = group_.get();
    // The last toggle of a group that may not be empty stays on.
    if (!on && g && !g->allowSwitchOff && g->ActiveToggle() == this) return;
    // Set before TurnedOn, which must find this toggle on already.
    isOn_ = on;
    ShowGraphic();
    // The others go off first, so their events come first. With A on, turning B on raises A's
    // false and then B's true.
    if (on && g) g->TurnedOn(this, notify);
    if (notify) onValueChanged.Raise(isOn_);
}

void Toggle::ShowGraphic() {
    if (Graphic* gr = graphic.get()) gr->gameObject().SetActive(isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsInteractable()) return;
    UIPresses::Of(context()).pressed.Raise(*this);
    SetIsOn(!isOn_);
}

void ToggleGroup::Add(Toggle* t) {
    for (auto& r : toggles_)
        if (r.get() == t) return;
    toggles_.emplace_back(t);
}

void ToggleGroup::Remove(Toggle* t) {
    // Also sweeps out references that have become null, so the list does not grow with destroyed
    // toggles.
    std::erase_if(toggles_, [t](const Ref<Toggle>& r) { return !r || r.get() == t; });
}

// Returns the first one that is on, in joining order, or null when all are off.
Toggle* ToggleGroup::ActiveToggle() const {
    for (auto& r : toggles_)
        if (Toggle* t = r.get(); t && t->isOn()) return t;
    return nullptr;
}

// The rule in SetIsOn would block this loop. With A listed before B and B just turned on,
// ActiveToggle() still returns A, so A would refuse to go off. Lifting allowSwitchOff for the loop
// avoids that, and the saved value is put back afterwards.
void ToggleGroup::TurnedOn(Toggle* on, bool notify) {
    const bool keep = allowSwitchOff;
    allowSwitchOff = true;  // let the others go off
    for (auto& r : toggles_)
        if (Toggle* t = r.get(); t && t != on && t->isOn()) t->SetIsOn(false, notify);
    allowSwitchOff = keep;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    const bool keep = allowSwitchOff;
    // Lifted for the same reason as in TurnedOn: here even the last toggle has to go off.
    allowSwitchOff = true;
    for (auto& r : toggles_)
        if (Toggle* t = r.get()) t->SetIsOn(false, notify);
    allowSwitchOff = keep;
}

// ---- Slider

float Slider::normalizedValue() const {
    // An empty range gives 0 instead of dividing by zero. A reversed range works too: min 10, max
    // 0, value 2.5 gives -7.5 / -10 = 0.75.
    return maxValue == minValue ? 0 : std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetValue(float v, bool notify) {
    // std::clamp needs its low bound first, and minValue may be the larger of the two.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    // Still redraws, because the range or direction may have changed since the value was set, but
    // raises no event.
    if (v == value_) { UpdateVisuals(); return; }
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged.Raise(value_);
}

// For a range of 0 to 10, n 0.25 gives 2.5, and with wholeNumbers SetValue rounds that to 3.
void Slider::SetNormalizedValue(float n, bool notify) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f), notify); }

// Places fill and handle by anchors, which are fractions of the parent, so they stay right when
// the slider is resized. At n 0.7 the fill spans 0 to 0.7, or 0.3 to 1 when reversed.
void Slider::UpdateVisuals() {
    const float n = normalizedValue();
    const bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const bool vert = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const int axis = vert ? 1 : 0;
    if (RectTransform* f = fillRect.get()) {
        Vector2 mn{0, 0}, mx{1, 1};
        if (reverse) mn[axis] = 1 - n; else mx[axis] = n;
        f->SetAnchors(mn, mx);
        // With no extra size or offset, the anchors alone decide the fill's rect.
        f->sizeDelta = {0, 0};
        f->anchoredPosition = {0, 0};
    }
    if (RectTransform* h = handleRect.get()) {
        Vector2 mn{0, 0}, mx{1, 1};
        // Equal anchors pin the handle to one point along the slider, while across it they stay 0
        // to 1.
        mn[axis] = mx[axis] = reverse ? 1 - n : n;
        h->SetAnchors(mn, mx);
        h->anchoredPosition = {0, 0};
    }
}

void Slider::FromPointer(Vector2 screen) {
    RectTransform* area = nullptr;
    // Measured in the fill's parent because the fill's anchors are fractions of that rect, which
    // keeps the fill's edge under the pointer.
    if (RectTransform* f = fillRect.get()) area = f->parentRect();
    if (!area) area = GetComponent<RectTransform>();
    if (!area) return;
    const Vector2 l = area->ScreenToLocal(screen);
    const Rect r = area->rect();
    const bool vert = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    // In a rect 200 wide that starts at x -100, a pointer at local x 50 gives 150 / 200 = 0.75,
    // and 0.25 after the flip for RightToLeft.
    float n = vert ? (r.height > 0 ? (l.y - r.y) / r.height : 0) : (r.width > 0 ? (l.x - r.x) / r.width : 0);
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) n = 1 - n;
    SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
    // The base call comes first, so the pressed state and onPointerDown precede the value change.
    // The value jumps on the press itself, with no drag needed.
    Selectable::OnPointerDown(e);
    if (IsInteractable()) FromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) FromPointer(e.position);
}

// ---- ScrollRect

RectTransform* ScrollRect::View() const {
    if (RectTransform* v = viewport.get()) return v;
    return GetComponent<RectTransform>();
}

float ScrollRect::CanvasScale() const {
    const Vector3 s = transform().lossyScale();
    // The result is always above zero, since OnDrag divides by it to turn the pointer's movement
    // into canvas units: at scale 2, a move of 10 becomes 5.
    return s.x > 0 ? s.x : 1;
}

// Returns the move that brings the content back, or zero when it is in place. With the viewport's
// top at y 0 and taller content ending at -20, off.y is 20. Content smaller than the viewport is
// aligned to the left and top.
Vector2 ScrollRect::Overshoot() {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return {};
    // Content bounds in the viewport's space (the content sits directly under the viewport).
    const Vector3 lp = c->transform().localPosition();
    const Rect cr(lp.x + c->rect().x, lp.y + c->rect().y, c->rect().width, c->rect().height);
    const Rect vr = v->rect();
    Vector2 off{};
    if (horizontal) {
        if (cr.width <= vr.width) off.x = vr.xMin() - cr.xMin();
        else if (cr.xMin() > vr.xMin()) off.x = vr.xMin() - cr.xMin();
        else if (cr.xMax() < vr.xMax()) off.x = vr.xMax() - cr.xMax();
    }
    if (vertical) {
        if (cr.height <= vr.height) off.y = vr.yMax() - cr.yMax();
        else if (cr.yMax() < vr.yMax()) off.y = vr.yMax() - cr.yMax();
        else if (cr.yMin() > vr.yMin()) off.y = vr.yMin() - cr.yMin();
    }
    return off;
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    dragging_ = true;
    // The latest drag to begin takes over, and OnDrag then ignores the earlier pointer.
    dragPointer_ = e.pointerId;
    velocity_ = {};
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* c = content.get();
    if (!c || e.pointerId != dragPointer_) return;
    Vector2 d = e.delta * (1.0f / CanvasScale());
    if (!horizontal) d.x = 0;
    if (!vertical) d.y = 0;
    c->anchoredPosition = c->anchoredPosition + d;
    const float dt = context().time().unscaledDeltaTime;
    // Averages the old speed with this frame's, so one jerky frame does not set the glide. A move
    // of 10 in 0.02 s is 500 per second, and from rest velocity_ becomes 250.
    if (dt > 0) velocity_ = Vector2::LerpUnclamped(velocity_, d * (1.0f / dt), 0.5f);
    // Overshoot reads localPosition and rect, while the code above wrote only anchoredPosition, so
    // the update has to come between them.
    Canvas::ForceUpdateCanvases(context());
    // Dragging past the ends is held at the end.
    Vector2 o = Overshoot();
    c->anchoredPosition = c->anchoredPosition + o;
    onValueChanged.Raise(normalizedPosition());
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.pointerId != dragPointer_) return;
    dragging_ = false;
    dragPointer_ = -100;
    // With inertia the speed is kept, and LateUpdate glides on from it.
    if (!inertia) velocity_ = {};
}

void ScrollRect::OnScroll(PointerEventData& e) {
    RectTransform* c = content.get();
    if (!c) return;
    Vector2 d{-e.scrollDelta.x, -e.scrollDelta.y};  // wheel up shows what is above
    // Lets sideways scrolling drive a list that only moves vertically.
    if (vertical && !horizontal && d.y == 0) d.y = d.x;
    if (!horizontal) d.x = 0;
    if (!vertical) d.y = 0;
    c->anchoredPosition = c->anchoredPosition + d * scrollSensitivity;
    velocity_ = {};
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.get();
    if (!c) return;
    const float dt = context().time().unscaledDeltaTime;
    if (!dragging_ && inertia && velocity_.sqrMagnitude() > 1e-4f && dt > 0) {
        c->anchoredPosition = c->anchoredPosition + velocity_ * dt;
        // Raising the rate to dt makes the slowdown independent of frame rate: two steps of 0.5 s
        // leave the same speed as one of 1 s, 0.135 of it by default.
        velocity_ = velocity_ * std::pow(decelerationRate, dt);
        if (velocity_.sqrMagnitude() < 1) velocity_ = {};
    }
    Canvas::ForceUpdateCanvases(context());
    // Checked every frame, not just while gliding, so wheel moves, SetNormalizedPosition and
    // content that changed size are also brought back inside.
    const Vector2 o = Overshoot();
    if (o.sqrMagnitude() > 0) {
        c->anchoredPosition = c->anchoredPosition + o;
        // Only the axis that hit its end stops, and the other keeps gliding.
        if (o.x != 0) velocity_.x = 0;
        if (o.y != 0) velocity_.y = 0;
    }
}

Vector2 ScrollRect::normalizedPosition() {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return {0, 1};
    const Vector3 lp = c->transform().localPosition();
    const Rect cr(lp.x + c->rect().x, lp.y + c->rect().y, c->rect().width, c->rect().height);
    const Rect vr = v->rect();
    Vector2 n{0, 1};
    // Content 300 wide in a viewport of 100 has 200 to travel, so scrolled 50 to the right it
    // gives 0.25. Content that fits keeps the default of left and top, matching Overshoot.
    if (cr.width > vr.width) n.x = std::clamp((vr.xMin() - cr.xMin()) / (cr.width - vr.width), 0.0f, 1.0f);
    if (cr.height > vr.height) n.y = std::clamp((vr.yMin() - cr.yMin()) / (cr.height - vr.height), 0.0f, 1.0f);
    return n;
}

void ScrollRect::SetNormalizedPosition(Vector2 n) {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return;
    Canvas::ForceUpdateCanvases(context());
    const Vector3 lp = c->transform().localPosition();
    const Rect cr(lp.x + c->rect().x, lp.y + c->rect().y, c->rect().width, c->rect().height);
    const Rect vr = v->rect();
    // Inverse of normalizedPosition: finds where the content's edge should be and adds the
    // difference from where it is now. Axes that are off or have nothing to scroll stay put.
    if (horizontal && cr.width > vr.width) c->anchoredPosition.x += (vr.xMin() - n.x * (cr.width - vr.width)) - cr.xMin();
    if (vertical && cr.height > vr.height) c->anchoredPosition.y += (vr.yMin() - n.y * (cr.height - vr.height)) - cr.yMin();
    velocity_ = {};
}

// ---- keyboard facade

namespace {
struct KeyboardService {
    // Created once and reused by Open, so pointers held by fields stay valid across openings. The
    // session number tells whose turn it is.
    std::unique_ptr<TouchScreenKeyboard> keyboard;
    bool onScreen = false;
    Ref<GameObject> driver;
};

// Ticks the keyboard even when no InputField does, as when other code calls Open directly.
class KeyboardDriver final : public Component {
protected:
    void Update() override {
        auto* s = context().FindStatic<KeyboardService>();
        if (s && s->keyboard) s->keyboard->Tick(context());
    }
};

// Covers tab and line breaks, DEL and the 0x80 to 0x9F block, so entered text stays on one line.
bool IsControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }
}  // namespace

TouchScreenKeyboard* TouchScreenKeyboard::Open(Context& ctx, std::string text, int limit) {
    auto& s = ctx.Static<KeyboardService>();
    if (!s.keyboard) s.keyboard = std::make_unique<TouchScreenKeyboard>();
    TouchScreenKeyboard& k = *s.keyboard;
    // Set before Type, which applies the limit to the starting text as well.
    k.characterLimit = limit;
    k.text.clear();
    k.Type(text);
    k.status = Status::Visible;
    // Counts up even when the keyboard is already open, which is how the previous field notices
    // that it lost it.
    ++k.session_;
    if (!s.driver) {
        GameObject* go = ctx.CreateGameObject("Keyboard");
        // Keeps the driver alive across scene loads.
        ctx.DontDestroyOnLoad(go);
        go->AddComponent<KeyboardDriver>();
        s.driver = go;
    }
    if (s.onScreen) ShowKeyboardPanel(ctx, k);
    return &k;
}

bool TouchScreenKeyboard::onScreen(Context& ctx) { return ctx.Static<KeyboardService>().onScreen; }
void TouchScreenKeyboard::SetOnScreen(Context& ctx, bool on) { ctx.Static<KeyboardService>().onScreen = on; }

TouchScreenKeyboard* TouchScreenKeyboard::current(Context& ctx) {
    auto* s = ctx.FindStatic<KeyboardService>();
    return s && s->keyboard && s->keyboard->active() ? s->keyboard.get() : nullptr;
}

void TouchScreenKeyboard::Type(std::string_view typed) {
    // Counts code points, not bytes, and includes the text already there: with limit 3 and text
    // "ab", typing "cd" gives "abc".
    size_t count = Utf8Length(text);
    for (uint32_t cp : DecodeUtf8(typed)) {
        if (IsControl(cp)) continue;
        if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
        AppendUtf8(text, cp);
        ++count;
    }
}

void TouchScreenKeyboard::Backspace() { PopUtf8(text); }

void TouchScreenKeyboard::Finish(bool canceled) {
    // The first outcome stands: if Return and Escape arrive in one frame, Tick ends with Done.
    if (status != Status::Visible) return;
    status = canceled ? Status::Canceled : Status::Done;
}

void TouchScreenKeyboard::Tick(Context& ctx) {
    const int64_t frame = ctx.time().frameCount;
    if (frame == lastTick_) return;
    lastTick_ = frame;
    if (status != Status::Visible) {
        HideKeyboardPanel(ctx);
        return;
    }
    if (onScreen(ctx)) return;  // the panel's keys type
    Input& in = Input::Of(ctx);
    // Characters are taken before the keys, so those typed in the same frame as Return are part of
    // the finished text.
    Type(in.inputString());
    if (in.GetKeyDown(KeyCode::Backspace)) Backspace();
    if (in.GetKeyDown(KeyCode::Return)) Finish(false);
    if (in.GetKeyDown(KeyCode::Escape)) Finish(true);
}

// ---- InputField

void InputField::SetText(std::string value) {
    // Same filter and limit rule as TouchScreenKeyboard::Type, so text mirrored from the keyboard
    // passes through unchanged.
    std::string clean;
    size_t count = 0;
    for (uint32_t cp : DecodeUtf8(value)) {
        if (IsControl(cp)) continue;
        if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
        AppendUtf8(clean, cp);
        ++count;
    }
    if (clean == text_) { Refresh(); return; }
    text_ = std::move(clean);
    Refresh();
    onValueChanged.Raise(text_);
}

void InputField::ActivateInputField() {
    if (focused_ || !IsInteractable()) return;
    focused_ = true;
    // Restarts the blink so that the caret shows at once.
    blink_ = 0;
    keyboard_ = TouchScreenKeyboard::Open(context(), text_, characterLimit);
    session_ = keyboard_->session();
    Refresh();
}

void InputField::DeactivateInputField(bool submit) {
    if (!focused_) return;
    // Cleared before the events, so a listener that disables the field does not end the edit
    // twice.
    focused_ = false;
    // Closes only its own session, otherwise it would shut the keyboard another field has just
    // opened.
    if (keyboard_ && keyboard_->active() && keyboard_->session() == session_) keyboard_->Close();
    keyboard_ = nullptr;
    Refresh();
    // onSubmit comes first and only for a finished entry, while onEndEdit follows every end,
    // cancel included.
    if (submit) onSubmit.Raise(text_);
    onEndEdit.Raise(text_);
}

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }

void InputField::OnDeselect() {
    if (!TouchScreenKeyboard::onScreen(context())) DeactivateInputField();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::Update() {
    if (!focused_) return;
    blink_ += context().time().unscaledDeltaTime;
    if (!keyboard_) { DeactivateInputField(); return; }
    if (keyboard_->session() != session_) {
        // Another field opened the keyboard: this one stops without taking its text.
        keyboard_ = nullptr;
        DeactivateInputField();
        return;
    }
    // Ticked here in case the driver has not run yet this frame. The text is copied before done()
    // is tested, so onSubmit carries the last characters.
    keyboard_->Tick(context());
    // The keyboard gathers the typing (real keys or the on-screen panel); the field mirrors it.
    if (keyboard_->text != text_) SetText(keyboard_->text);
    if (keyboard_->done()) { DeactivateInputField(true); return; }
    if (keyboard_->wasCanceled() || keyboard_->status == TouchScreenKeyboard::Status::LostFocus) { DeactivateInputField(); return; }
    Refresh();
}

void InputField::Refresh() {
    if (Text* t = textComponent.get()) {
        // Typed text is shown as typed, never as markup.
        t->supportRichText = false;
        std::string shown = text_;
        // The caret shows in the first half of each second: at 1.3 s the remainder 0.3 shows it,
        // at 1.7 s it is hidden. It is added to a copy, so text_ never contains it.
        if (focused_ && std::fmod(blink_, 1.0f) < 0.5f) shown += "|";
        t->text = shown;
    }
    if (Graphic* p = placeholder.get()) p->gameObject().SetActive(text_.empty() && !focused_);
}

// ---- Dropdown

void Dropdown::SetValue(int v, bool notify) {
    // Handled apart because clamping to an upper bound of -1 would be invalid. With three options,
    // 7 becomes 2.
    if (options.empty()) v = 0;
    else v = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    const bool changed = v != value_;
    value_ = v;
    RefreshShownValue();
    if (changed && notify) onValueChanged.Raise(value_);
}

void Dropdown::RefreshShownValue() {
    // Clamps again because options is public and may have shrunk since value_ was set.
    if (Text* t = captionText.get()) t->text = options.empty() ? std::string() : options[std::clamp(value_, 0, static_cast<int>(options.size()) - 1)];
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (!IsInteractable()) return;
    if (isExpanded()) Hide();
    else Show();
}

void Dropdown::Show() {
    if (isExpanded()) return;
    // onValueChanged is raised while the list is still open, and then the list is removed.
    list_ = BuildDropdownList(*this, [this](int i) {
        SetValue(i);
        Hide();
    });
}

void Dropdown::Hide() {
    if (GameObject* l = list_.get()) context().Destroy(l);
    // Cleared at once so that isExpanded() is false straight away and Show can build a new list.
    list_ = nullptr;
}

void Dropdown::OnDisable() {
    Selectable::OnDisable();
    Hide();
}

}  // namespace engine::ui
