/*
 * Turns each frame's touches, mouse and wheel input into calls on UI handler components. Process
 * lays out the UI, then passes pointers through Press, Move and Release, which raycast for the
 * object under the point, walk up its parents to a handler and keep the gesture's state in the
 * pointer's entry of pointers_. Press stores the press target, drag target and click eligibility
 * that Move and Release read later, so the order matters. Hover, press and drag belong to one
 * pointer, while the selection is shared between them.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"

namespace engine::ui {

namespace {
// One slot per Context; the system enabled last takes it over.
struct CurrentEventSystem {
    Ref<EventSystem> system;
};

// Get gives null for a null or inactive object and for one without an enabled T, so callers pass
// targets unchecked and the event is simply dropped.
template <class T, class F>
void Send(GameObject* go, F&& f) {
    if (T* h = ExecuteEvents::Get<T>(go)) f(*h);
}
}  // namespace

GameObject* ExecuteEvents::GetEventHandler(GameObject* go, bool (*has)(GameObject*)) {
    // A root has no parent transform to take an object from, hence the null test before the step
    // up.
    for (GameObject* g = go; g; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr)
        if (has(g)) return g;
    return nullptr;
}

EventSystem* EventSystem::current(Context& context) {
    auto* s = context.FindStatic<CurrentEventSystem>();
    return s ? s->system.get() : nullptr;
}

void EventSystem::OnEnable() { context().Static<CurrentEventSystem>().system = this; }

void EventSystem::OnDisable() {
    auto& s = context().Static<CurrentEventSystem>();
    // Another system may have taken the slot since this one was enabled; clearing it regardless
    // would leave the context without a current system.
    if (s.system.get() == this) s.system = nullptr;
    // Let go of everything held, so no button stays pressed.
    for (auto& [id, p] : pointers_) Release(p, true);
    pointers_.clear();
}

void EventSystem::Update() { Process(); }

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 p) {
    UISystem& ui = UISystem::Of(context());
    // Callers may ask outside Process, when rectangles can be out of date. HitAt leaves this out
    // because Process has already laid out.
    ui.Layout();
    return ui.Raycast(p);
}

GameObject* EventSystem::HitAt(Vector2 pos, RaycastResult* result) {
    auto hits = UISystem::Of(context()).Raycast(pos);
    if (hits.empty()) {
        // A miss resets the result, so the event data does not keep a hit from an earlier raycast.
        if (result) *result = {};
        return nullptr;
    }
    if (result) *result = hits.front();
    return hits.front().gameObject;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    // An id without an entry, such as a finger that is gone, counts as over nothing.
    return it != pointers_.end() && it->second.data.pointerEnter.get() != nullptr;
}

const PointerEventData* EventSystem::pointer(int pointerId) const {
    auto it = pointers_.find(pointerId);
    // The address points into pointers_: it is good only until Process erases that finger or
    // OnDisable clears the map.
    return it == pointers_.end() ? nullptr : &it->second.data;
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
    GameObject* old = selected_.get();
    if (old == go) return;
    // Stored before the calls, so a handler that reads the selection sees the new object, and one
    // that selects the same object again returns at once.
    selected_ = go;
    Send<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    Send<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::UpdateHover(Pointer& p, GameObject* hit) {
    GameObject* old = p.data.pointerEnter.get();
    if (old == hit) return;
    // Exit the old chain up to (not including) the common ancestor, enter the new one.
    std::vector<GameObject*> oldChain, newChain;
    // Both chains run from the object up to its root. Moving from C in A/B/C to D in A/D gives C,
    // B, A and D, A: C and B get an exit, D an enter, and A nothing because it is in both.
    for (GameObject* g = old; g; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr) oldChain.push_back(g);
    for (GameObject* g = hit; g; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr) newChain.push_back(g);
    auto inChain = [](const std::vector<GameObject*>& chain, GameObject* g) { return std::find(chain.begin(), chain.end(), g) != chain.end(); };
    p.data.pointerEnter = hit;
    for (GameObject* g : oldChain)
        if (!inChain(newChain, g)) Send<IPointerExitHandler>(g, [&](IPointerExitHandler& h) { h.OnPointerExit(p.data); });
    for (GameObject* g : newChain)
        if (!inChain(oldChain, g)) Send<IPointerEnterHandler>(g, [&](IPointerEnterHandler& h) { h.OnPointerEnter(p.data); });
}

void EventSystem::Press(Pointer& p, Vector2 pos) {
    PointerEventData& d = p.data;
    d.position = pos;
    d.pressPosition = pos;
    d.delta = {};
    d.dragging = false;
    d.used = false;
    GameObject* hit = HitAt(pos, &d.pointerCurrentRaycast);
    UpdateHover(p, hit);
    GameObject* press = ExecuteEvents::GetEventHandler<IPointerDownHandler>(hit);
    // An object that takes clicks but not downs can still become the press target, which Release
    // needs to send its click.
    if (!press) press = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
    // Pressing elsewhere takes the selection away (an input field loses focus).
    GameObject* selectable = ExecuteEvents::GetEventHandler<ISelectHandler>(hit);
    SetSelectedGameObject(selectable);
    const double now = context().time().unscaledTime;
    // A first press creates an entry with no object; testing press for null below keeps an empty
    // press from matching it.
    const LastClick& last = lastClicks_[d.pointerId];
    // The gap runs from the last click's release to this press. With 0.3 seconds allowed, presses
    // 0.2 after each click on one object count 1, 2, 3; a longer gap or another object starts
    // again at 1.
    d.clickCount = (press && press == last.object.get() && now - last.time < multiClickTime) ? last.count + 1 : 1;
    d.pointerPress = press;
    d.rawPointerPress = hit;
    d.eligibleForClick = true;
    p.down = true;
    Send<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    // Looked up after the down call, so OnPointerDown does not yet see this press's drag target.
    d.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(hit);
    Send<IInitializePotentialDragHandler>(d.pointerDrag.get(), [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

void EventSystem::Move(Pointer& p, Vector2 pos, Vector2 delta) {
    PointerEventData& d = p.data;
    d.position = pos;
    d.delta = delta;
    GameObject* hit = HitAt(pos, &d.pointerCurrentRaycast);
    UpdateHover(p, hit);
    // An unpressed pointer, such as a hovering mouse, only updates its position and hover.
    if (!p.down) return;
    GameObject* drag = d.pointerDrag.get();
    // Squares are compared to spare a root: with a threshold of 10, a move of (6, 8) gives 36 + 64
    // = 100 and begins the drag.
    if (drag && !d.dragging && (pos - d.pressPosition).sqrMagnitude() >= pixelDragThreshold * pixelDragThreshold) {
        Send<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
        d.dragging = true;
        // A drag is never a click, even on an object that takes both.
        d.eligibleForClick = false;
        if (GameObject* press = d.pointerPress.get(); press && press != drag) {
            Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
            // Cleared so that Release does not send this object a second up.
            d.pointerPress = nullptr;
            d.rawPointerPress = nullptr;
        }
    }
    // The move that begins a drag also delivers its first OnDrag here.
    if (d.dragging && delta.sqrMagnitude() > 0) Send<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
}

void EventSystem::Release(Pointer& p, bool canceled) {
    PointerEventData& d = p.data;
    if (p.down) {
        GameObject* press = d.pointerPress.get();
        Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
        // A cancel has no hit and so no click, yet the up and end-drag calls still go out, letting
        // handlers leave their pressed state.
        GameObject* hit = canceled ? nullptr : HitAt(d.position, &d.pointerCurrentRaycast);
        GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
        // The nearest click handler under the release point must be the press target itself;
        // letting go elsewhere gives an up without a click.
        if (!canceled && press && d.eligibleForClick && clickHandler == press) {
            Send<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
            lastClicks_[d.pointerId] = {press, context().time().unscaledTime, d.clickCount};
        }
        if (d.dragging) Send<IEndDragHandler>(d.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    }
    d.eligibleForClick = false;
    d.dragging = false;
    d.pointerDrag = nullptr;
    d.rawPointerPress = nullptr;
    p.down = false;
    // A finger that lifts leaves; the mouse keeps hovering.
    if (d.pointerId >= 0) UpdateHover(p, nullptr);
}

void EventSystem::Process() {
    UISystem& ui = UISystem::Of(context());
    // The raycasts below test against the rectangles this produces, so it has to come first.
    ui.Layout();
    Input& in = Input::Of(context());
    for (const Touch& t : in.touches()) {
        Pointer& p = pointers_[t.fingerId];
        p.data.pointerId = t.fingerId;
        switch (t.phase) {
            case TouchPhase::Began:
                if (p.down) Release(p, true);  // a stale press from a finger id reused
                Press(p, t.position);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                if (!p.down) Press(p, t.position);  // missed the start (the UI came up mid-touch)
                else if (t.phase == TouchPhase::Moved) Move(p, t.position, t.deltaPosition);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                if (p.down) {
                    // Release tests at the stored position, so the last bit of travel is delivered
                    // as a move first. Without it a quick flick could end as a click at its
                    // starting point.
                    if ((t.position - p.data.position).sqrMagnitude() > 0) Move(p, t.position, t.position - p.data.position);
                    Release(p, t.phase == TouchPhase::Canceled);
                }
                break;
        }
    }
    // Fingers that vanished from the list without an end (focus loss) are let go.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        // Negative ids are passed over: the mouse entry has no touch to look up and would be
        // dropped each frame.
        if (it->first >= 0 && !in.FindTouch(it->first)) {
            if (it->second.down) Release(it->second, true);
            it = pointers_.erase(it);
        } else {
            ++it;
        }
    }
    // The mouse as its own pointer when it does not already act as finger 0.
    const Vector3 m3 = in.mousePosition();
    const Vector2 mouse{m3.x, m3.y};
    if (!in.simulateTouchWithMouse) {
        Pointer& p = pointers_[-1];
        p.data.pointerId = -1;
        // Down and up are tested separately, so when both are reported in one frame the press is
        // still followed by its release.
        if (in.GetMouseButtonDown(0)) Press(p, mouse);
        else if (mouse.x != p.data.position.x || mouse.y != p.data.position.y) Move(p, mouse, mouse - p.data.position);
        if (in.GetMouseButtonUp(0) && p.down) Release(p, false);
    }
    const Vector2 wheel = in.mouseScrollDelta();
    if (wheel.sqrMagnitude() > 0) {
        GameObject* hit = HitAt(mouse, nullptr);
        if (GameObject* target = ExecuteEvents::GetEventHandler<IScrollHandler>(hit)) {
            // A fresh event, since the wheel needs no press and must also work when the mouse acts
            // as a finger and no mouse entry is updated.
            PointerEventData d;
            d.pointerId = -1;
            d.position = mouse;
            d.scrollDelta = wheel;
            Send<IScrollHandler>(target, [&](IScrollHandler& h) { h.OnScroll(d); });
        }
    }
}

}  // namespace engine::ui
