#pragma once
// Pointer events: every finger, and the mouse, is routed on its own to the topmost UI target
// under it. Handlers are components implementing the interfaces below; an event goes to the first
// object, from the hit one up through its parents, that has an enabled handler for it. Inactive
// objects get nothing.
//
// Per pointer: down (press), up, click (up over the pressed object), enter/exit, and drag (begin
// once the pointer moved past the drag threshold, then per move, then end). A drag is never a
// click; when it starts on another object than the pressed one (a list scrolled from one of its
// buttons), the pressed one gets its up at once.
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Vector2.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {

struct PointerEventData {
    int pointerId = 0;       // the finger id; -1 for the mouse when it is not a finger
    Vector2 position;
    Vector2 delta;           // since the last event for this pointer
    Vector2 pressPosition;
    Vector2 scrollDelta;
    Ref<GameObject> pointerEnter;    // the object under the pointer
    Ref<GameObject> pointerPress;    // the object that took the press
    Ref<GameObject> rawPointerPress; // the object hit at press time
    Ref<GameObject> pointerDrag;     // the object that takes the drag
    RaycastResult pointerCurrentRaycast;
    bool dragging = false;
    bool eligibleForClick = false;
    int clickCount = 0;
    bool used = false;
    void Use() { used = true; }
};

class IEventSystemHandler {
public:
    virtual ~IEventSystemHandler() = default;
};
class IPointerDownHandler : public virtual IEventSystemHandler { public: virtual void OnPointerDown(PointerEventData&) = 0; };
class IPointerUpHandler : public virtual IEventSystemHandler { public: virtual void OnPointerUp(PointerEventData&) = 0; };
class IPointerClickHandler : public virtual IEventSystemHandler { public: virtual void OnPointerClick(PointerEventData&) = 0; };
class IPointerEnterHandler : public virtual IEventSystemHandler { public: virtual void OnPointerEnter(PointerEventData&) = 0; };
class IPointerExitHandler : public virtual IEventSystemHandler { public: virtual void OnPointerExit(PointerEventData&) = 0; };
class IInitializePotentialDragHandler : public virtual IEventSystemHandler { public: virtual void OnInitializePotentialDrag(PointerEventData&) = 0; };
class IBeginDragHandler : public virtual IEventSystemHandler { public: virtual void OnBeginDrag(PointerEventData&) = 0; };
class IDragHandler : public virtual IEventSystemHandler { public: virtual void OnDrag(PointerEventData&) = 0; };
class IEndDragHandler : public virtual IEventSystemHandler { public: virtual void OnEndDrag(PointerEventData&) = 0; };
class IScrollHandler : public virtual IEventSystemHandler { public: virtual void OnScroll(PointerEventData&) = 0; };
class ISelectHandler : public virtual IEventSystemHandler { public: virtual void OnSelect() = 0; };
class IDeselectHandler : public virtual IEventSystemHandler { public: virtual void OnDeselect() = 0; };

// Finds and calls handlers.
struct ExecuteEvents {
    // The first enabled handler of T on the object itself.
    template <class T> static T* Get(GameObject* go) {
        if (!go || !go->activeInHierarchy()) return nullptr;
        for (const auto& c : go->components())
            if (auto* h = dynamic_cast<T*>(c.get()); h && c->enabled() && !c->destroyPending()) return h;
        return nullptr;
    }
    // The object, from go up through its parents, that handles T.
    static GameObject* GetEventHandler(GameObject* go, bool (*has)(GameObject*));
    template <class T> static GameObject* GetEventHandler(GameObject* go) {
        return GetEventHandler(go, [](GameObject* g) { return Get<T>(g) != nullptr; });
    }
};

class EventSystem final : public Component {
public:
    // Pixels a pointer must move from its press before a drag begins.
    float pixelDragThreshold = 10;
    // Seconds between clicks counted as one multi-click.
    float multiClickTime = 0.3f;

    static EventSystem* current(Context& context);

    // One pass over this frame's input (Update does this).
    void Process();
    // Raycast as the pointers see it.
    std::vector<RaycastResult> RaycastAll(Vector2 screenPoint);
    bool IsPointerOverGameObject(int pointerId) const;
    // The object under any pointer right now, or null.
    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    void SetSelectedGameObject(GameObject* go);
    const PointerEventData* pointer(int pointerId) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Pointer {
        PointerEventData data;
        bool down = false;
    };
    // The last click per pointer id, kept across touches so a double tap counts two.
    struct LastClick {
        Ref<GameObject> object;
        double time = -1;
        int count = 0;
    };
    void Press(Pointer& p, Vector2 pos);
    void Move(Pointer& p, Vector2 pos, Vector2 delta);
    void Release(Pointer& p, bool canceled);
    void UpdateHover(Pointer& p, GameObject* hit);
    GameObject* HitAt(Vector2 pos, RaycastResult* result);

    std::map<int, Pointer> pointers_;
    std::map<int, LastClick> lastClicks_;
    Ref<GameObject> selected_;
    bool mouseDown_ = false;
};

}  // namespace engine::ui
