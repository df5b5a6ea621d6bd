#pragma once
// Automatic layout: groups place their active children in a column, a row or a grid; a
// ContentSizeFitter sizes an element to what its content wants (a list's content to its rows, a
// label to its text). Runs in the canvas layout pass, parents before children.
#include "engine/core/Component.h"
#include "engine/core/Rect.h"
#include "engine/core/Vector2.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

class RectTransform;

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Per-child wishes; -1 leaves a value to the element's content.
class LayoutElement final : public Component {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

class LayoutGroup : public Component {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Places the children of `self` (its rect already computed).
    virtual void Arrange(RectTransform& self) = 0;
    // What the group wants along an axis (0 x, 1 y), padding included.
    virtual float Preferred(RectTransform& self, int axis) = 0;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = true, childControlHeight = true;
    bool childForceExpandWidth = true, childForceExpandHeight = true;

    void Arrange(RectTransform& self) override;
    float Preferred(RectTransform& self, int axis) override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}
    HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup&) = default;

private:
    bool vertical_;
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};
class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class GridLayoutGroup final : public LayoutGroup {
public:
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void Arrange(RectTransform& self) override;
    float Preferred(RectTransform& self, int axis) override;

private:
    int Columns(RectTransform& self, int childCount) const;
};

class ContentSizeFitter final : public Component {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    // Sets the size of `self` before its rect is computed.
    void Fit(RectTransform& self);
};

struct LayoutUtility {
    // Preferred size along an axis: a LayoutElement's, else a group's, else a text's, else the
    // current size. widthHint: the width to wrap text at (-1: the current width).
    static float GetPreferredSize(RectTransform& rt, int axis, float widthHint = -1);
    static float GetMinSize(RectTransform& rt, int axis);
    static float GetFlexibleSize(RectTransform& rt, int axis);
    // Active children taking part in layout.
    static std::vector<RectTransform*> LayoutChildren(RectTransform& parent);
};

}  // namespace engine::ui
