/*
 * Computes a UI element's rectangle and local position from its parent's rectangle, and answers
 * geometry questions from that result. ApplyLayout stores the rectangle in rect_ and the pivot's
 * place in the Transform. The corner, screen and hit-test methods then combine the two, so they
 * describe the last pass and not fields changed since. Parents have to be laid out first, because
 * a child reads the parent's finished rectangle.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine::ui {

// Insets become a size change and a shift of the centre. In a parent 400 wide, left 10 and right
// 30 give a width of 360 and a shift of -10, so the edges lie at 10 and 370.
void RectTransform::Stretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    sizeDelta = {-(left + right), -(bottom + top)};
    anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
}

void RectTransform::Place(Vector2 anchorAndPivot, Vector2 position, Vector2 size) {
    anchorMin = anchorMax = pivot = anchorAndPivot;
    anchoredPosition = position;
    sizeDelta = size;
}

RectTransform* RectTransform::parentRect() const {
    Transform* p = transform().parent();
    return p ? p->GetComponent<RectTransform>() : nullptr;
}

void RectTransform::ApplyLayout(const Rect& parent) {
    Transform& t = transform();
    Vector3 lp = t.localPosition();
    // Someone moved the Transform since the last pass: that move becomes part of anchoredPosition.
    if (hasWritten_ && (lp.x != written_.x || lp.y != written_.y)) {
        // Adds only the difference, so a move made through the Transform and a change to
        // anchoredPosition in the same interval both count.
        anchoredPosition.x += lp.x - written_.x;
        anchoredPosition.y += lp.y - written_.y;
    }
    const Vector2 aMin{parent.x + anchorMin.x * parent.width, parent.y + anchorMin.y * parent.height};
    const Vector2 aMax{parent.x + anchorMax.x * parent.width, parent.y + anchorMax.y * parent.height};
    const Vector2 size{aMax.x - aMin.x + sizeDelta.x, aMax.y - aMin.y + sizeDelta.y};
    const Vector2 local{aMin.x + (aMax.x - aMin.x) * pivot.x + anchoredPosition.x,
                        aMin.y + (aMax.y - aMin.y) * pivot.y + anchoredPosition.y};
    rect_ = Rect(-pivot.x * size.x, -pivot.y * size.y, size.x, size.y);
    // The first pass writes unconditionally, since there is no earlier position to compare with; z
    // keeps its value.
    if (!hasWritten_ || local.x != lp.x || local.y != lp.y) t.SetLocalPosition({local.x, local.y, lp.z});
    written_ = local;
    hasWritten_ = true;
}

void RectTransform::SetRootRect(Vector2 size) {
    anchorMin = anchorMax = pivot = {0, 0};
    anchoredPosition = {0, 0};
    sizeDelta = size;
    rect_ = Rect(0, 0, size.x, size.y);
    // Forgets the last written position, so a later ApplyLayout does not take the difference for a
    // move.
    hasWritten_ = false;
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
    const Transform& t = transform();
    out[0] = t.TransformPoint({rect_.xMin(), rect_.yMin(), 0});
    out[1] = t.TransformPoint({rect_.xMin(), rect_.yMax(), 0});
    out[2] = t.TransformPoint({rect_.xMax(), rect_.yMax(), 0});
    out[3] = t.TransformPoint({rect_.xMax(), rect_.yMin(), 0});
}

Rect RectTransform::screenRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    // Rotation or negative scale can make a different corner the extreme one, so all four are
    // compared.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x); x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y); y1 = std::max(y1, c[i].y);
    }
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

Vector2 RectTransform::ScreenToLocal(Vector2 p) const {
    Vector3 l = transform().InverseTransformPoint({p.x, p.y, 0});
    return {l.x, l.y};
}

bool RectTransform::ContainsScreenPoint(Vector2 p) const {
    Vector2 l = ScreenToLocal(p);
    return l.x >= rect_.xMin() && l.x <= rect_.xMax() && l.y >= rect_.yMin() && l.y <= rect_.yMax();
}

RectTransform* RectOf(GameObject& object) {
    if (auto* r = object.GetComponent<RectTransform>()) return r;
    return object.AddComponent<RectTransform>();
}

}  // namespace engine::ui
