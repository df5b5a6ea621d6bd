#pragma once
// The 2D placement of a UI element, kept beside the object's Transform (which stays the one truth
// for hierarchy, position and scale). Each layout pass computes the element's rectangle from its
// parent's: the anchors pick points of the parent rect, sizeDelta is added to the distance
// between them, and the pivot lands at the anchor point plus anchoredPosition. The pass then
// writes the pivot's place into the Transform's local position. Moving the Transform directly
// (localPosition, a MoveLocal tween) is read back into anchoredPosition on the next pass, so both
// ways of moving a bar work.
#include "engine/core/Component.h"
#include "engine/core/Rect.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace engine::ui {

class RectTransform final : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};

    // Both anchors at once.
    void SetAnchors(Vector2 min, Vector2 max) { anchorMin = min; anchorMax = max; }
    // Stretch over the whole parent, with insets (left, bottom, right, top) in canvas units.
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    // Anchor and pivot at the same normalised point of the parent, with a fixed size.
    void Place(Vector2 anchorAndPivot, Vector2 position, Vector2 size);

    // The rectangle in local space, relative to the pivot (as of the last layout pass).
    Rect rect() const { return rect_; }
    Vector2 size() const { return rect_.size(); }
    // The rectangle on screen, in pixels from the bottom-left (axis-aligned bounds of the corners).
    Rect screenRect() const;
    // Corners in world space (screen pixels): bottom-left, top-left, top-right, bottom-right.
    void GetWorldCorners(Vector3 out[4]) const;
    // Whether a screen point falls inside the rectangle (rotation and scale included).
    bool ContainsScreenPoint(Vector2 screenPoint) const;
    // A screen point in this element's local space (relative to its pivot).
    Vector2 ScreenToLocal(Vector2 screenPoint) const;

    // The parent's RectTransform, or null at a canvas root.
    RectTransform* parentRect() const;

    // The layout pass: places this element inside parentRect (local to the parent's pivot).
    void ApplyLayout(const Rect& parentRect);
    // For the canvas root: rectangle set from outside, pivot at the bottom-left.
    void SetRootRect(Vector2 size);

private:
    Rect rect_{-50, -50, 100, 100};
    Vector2 written_{};       // the local position the last pass wrote
    bool hasWritten_ = false;
};

// Finds or adds the RectTransform of an object.
RectTransform* RectOf(GameObject& object);

}  // namespace engine::ui
