/*
 * Sizes and places UI children in rows, columns and grids, and fits an element to its content. The
 * groups ask LayoutUtility for child sizes, and it calls back into a nested group's Preferred, so
 * a query can descend through several levels. Arrange writes the results into the children's
 * RectTransforms, while Fit writes the element's own sizeDelta. Arrange reads the parent's rect,
 * so the parent's size must be settled before its children are arranged.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {
float CurrentSize(RectTransform& rt, int axis) {
    // With both anchors on one point the size is sizeDelta, known before any pass.
    const float aMin = axis == 0 ? rt.anchorMin.x : rt.anchorMin.y, aMax = axis == 0 ? rt.anchorMax.x : rt.anchorMax.y;
    if (aMin == aMax) return axis == 0 ? rt.sizeDelta.x : rt.sizeDelta.y;
    return axis == 0 ? rt.rect().width : rt.rect().height;
}
// Places a child at (x, y from the top-left of the parent rect) with a size.
void SetChild(RectTransform& child, float x, float yFromTop, float w, float h) {
    // Both anchors go to the parent's top-left corner, so sizeDelta is the size itself and
    // CurrentSize can read it straight back.
    child.anchorMin = child.anchorMax = {0, 1};
    child.sizeDelta = {w, h};
    // Converts a top-left corner to a pivot position, with y negated because it runs up. A 100x40
    // child at (10, 20) with a centred pivot lands at (60, -40).
    child.anchoredPosition = {x + child.pivot.x * w, -(yFromTop + (1 - child.pivot.y) * h)};
}
// Gives 0, 0.5 or 1 as the share of free space put before the content. LowerCenter is 7, so AlignX
// gives 0.5 and AlignY gives 1.
float AlignX(TextAnchor a) { return static_cast<float>(static_cast<int>(a) % 3) * 0.5f; }
float AlignY(TextAnchor a) { return static_cast<float>(static_cast<int>(a) / 3) * 0.5f; }
}  // namespace

// Lists the children that take part, in sibling order, which becomes their order on screen. A
// disabled LayoutElement has no say, so its ignoreLayout doesn't count.
std::vector<RectTransform*> LayoutUtility::LayoutChildren(RectTransform& parent) {
    std::vector<RectTransform*> out;
    for (Transform* c : parent.transform().children()) {
        if (!c->gameObject().activeInHierarchy()) continue;
        auto* rt = c->GetComponent<RectTransform>();
        if (!rt) continue;
        if (auto* le = c->GetComponent<LayoutElement>(); le && le->enabled() && le->ignoreLayout) continue;
        out.push_back(rt);
    }
    return out;
}

// The first source with an answer wins: an enabled LayoutElement, then a layout group, then text,
// then the current size. A negative LayoutElement value means unset and falls through, while 0 is
// a real answer. The minimum size isn't applied here; callers combine the two.
float LayoutUtility::GetPreferredSize(RectTransform& rt, int axis, float widthHint) {
    if (auto* le = rt.GetComponent<LayoutElement>(); le && le->enabled()) {
        const float v = axis == 0 ? le->preferredWidth : le->preferredHeight;
        if (v >= 0) return v;
    }
    if (auto* g = rt.GetComponent<LayoutGroup>(); g && g->enabled()) return g->Preferred(rt, axis);
    if (auto* t = rt.GetComponent<Text>(); t && t->enabled()) {
        if (axis == 0) return t->preferredWidth();
        // Text height depends on where lines wrap, so a caller that knows the coming width passes
        // it as widthHint. Otherwise the current width is used.
        return t->preferredHeight(widthHint >= 0 ? widthHint : CurrentSize(rt, 0));
    }
    return CurrentSize(rt, axis);
}

float LayoutUtility::GetMinSize(RectTransform& rt, int axis) {
    if (auto* le = rt.GetComponent<LayoutElement>(); le && le->enabled()) {
        const float v = axis == 0 ? le->minWidth : le->minHeight;
        if (v >= 0) return v;
    }
    return 0;
}

float LayoutUtility::GetFlexibleSize(RectTransform& rt, int axis) {
    if (auto* le = rt.GetComponent<LayoutElement>(); le && le->enabled()) {
        const float v = axis == 0 ? le->flexibleWidth : le->flexibleHeight;
        if (v >= 0) return v;
    }
    return 0;
}

// ---- rows and columns

float HorizontalOrVerticalLayoutGroup::Preferred(RectTransform& self, int axis) {
    const auto kids = LayoutUtility::LayoutChildren(self);
    const int main = vertical_ ? 1 : 0;
    // The present width, not a planned one: a column's height over wrapped text is right once its
    // width has been set.
    const float innerW = self.rect().width - padding.left - padding.right;
    float total = 0;
    for (RectTransform* c : kids) {
        const float hint = vertical_ && childControlWidth ? innerW : -1;
        const bool controlled = axis == 0 ? childControlWidth : childControlHeight;
        float s = controlled ? LayoutUtility::GetPreferredSize(*c, axis, hint) : CurrentSize(*c, axis);
        s = std::max(s, LayoutUtility::GetMinSize(*c, axis));
        // Sizes add up along the group's direction, and the largest counts across it. Heights 30,
        // 40 and 50 in a column with spacing 10 and padding 5 at both ends give 120 + 20 + 10 =
        // 150.
        if (axis == main) total += s;
        else total = std::max(total, s);
    }
    if (axis == main && kids.size() > 1) total += spacing * static_cast<float>(kids.size() - 1);
    return total + (axis == 0 ? padding.left + padding.right : padding.top + padding.bottom);
}

// Measures the children, hands out spare length by flex weight, then places them in order. Main is
// the direction children follow one another and cross the other axis, so one body serves rows and
// columns.
void HorizontalOrVerticalLayoutGroup::Arrange(RectTransform& self) {
    const auto kids = LayoutUtility::LayoutChildren(self);
    if (kids.empty()) return;
    const Rect r = self.rect();
    const float innerW = std::max(0.0f, r.width - padding.left - padding.right);
    const float innerH = std::max(0.0f, r.height - padding.top - padding.bottom);
    const int main = vertical_ ? 1 : 0, cross = 1 - main;
    const float innerMain = main == 0 ? innerW : innerH, innerCross = cross == 0 ? innerW : innerH;
    const bool controlMain = main == 0 ? childControlWidth : childControlHeight;
    const bool controlCross = cross == 0 ? childControlWidth : childControlHeight;
    const bool expandMain = main == 0 ? childForceExpandWidth : childForceExpandHeight;
    const bool expandCross = cross == 0 ? childForceExpandWidth : childForceExpandHeight;

    // Entries start at 0, so children whose main size isn't controlled keep a flex weight of 0.
    std::vector<float> mainSize(kids.size()), crossSize(kids.size()), flex(kids.size());
    float used = 0, flexTotal = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
        RectTransform& c = *kids[i];
        if (controlCross) {
            const float pref = LayoutUtility::GetPreferredSize(c, cross, cross == 0 ? innerW : -1);
            // Controlled children fill the cross axis or take their preferred size, capped to the
            // space inside the padding.
            crossSize[i] = expandCross ? innerCross : std::min(pref, innerCross);
        } else {
            crossSize[i] = CurrentSize(c, cross);
        }
        if (controlMain) {
            // In a column the width was settled just above, so text is measured at the width it is
            // about to get. This is why the cross size comes first.
            const float hint = main == 1 ? (cross == 0 ? crossSize[i] : innerW) : -1;
            mainSize[i] = std::max(LayoutUtility::GetPreferredSize(c, main, hint), LayoutUtility::GetMinSize(c, main));
            // Forced expansion is a flex weight of at least 1; a larger weight from a
            // LayoutElement still counts.
            flex[i] = std::max(LayoutUtility::GetFlexibleSize(c, main), expandMain ? 1.0f : 0.0f);
        } else {
            mainSize[i] = CurrentSize(c, main);
        }
        used += mainSize[i];
        flexTotal += flex[i];
    }
    used += spacing * static_cast<float>(kids.size() - 1);
    // Negative when the children don't fit. They are not shrunk then, and run past the end.
    const float extra = innerMain - used;
    if (controlMain && extra > 0 && flexTotal > 0) {
        // With 60 to spare and weights 1 and 2, the children gain 20 and 40. Nothing is then left
        // for the alignment to distribute.
        for (size_t i = 0; i < kids.size(); ++i) mainSize[i] += extra * flex[i] / flexTotal;
        used = innerMain;
    }
    // Leftover space goes where the alignment says.
    const float slack = std::max(0.0f, innerMain - used);
    float pos = main == 0 ? padding.left + slack * AlignX(childAlignment) : padding.top + slack * AlignY(childAlignment);
    for (size_t i = 0; i < kids.size(); ++i) {
        // Can be negative for a child that keeps its own larger size; centred, it then sticks out
        // equally on both sides.
        const float crossSlack = innerCross - crossSize[i];
        if (main == 1) {
            const float x = padding.left + crossSlack * AlignX(childAlignment);
            SetChild(*kids[i], x, pos, crossSize[i], mainSize[i]);
        } else {
            const float y = padding.top + crossSlack * AlignY(childAlignment);
            SetChild(*kids[i], pos, y, mainSize[i], crossSize[i]);
        }
        pos += mainSize[i] + spacing;
    }
}

// ---- grid

int GridLayoutGroup::Columns(RectTransform& self, int count) const {
    // Returning 1 for an empty grid keeps the row calculation in Preferred from dividing by zero.
    if (count <= 0) return 1;
    if (constraint == Constraint::FixedColumnCount) return std::max(1, constraintCount);
    if (constraint == Constraint::FixedRowCount) {
        const int rows = std::max(1, constraintCount);
        // Rounds up: 7 children in 3 rows need 3 columns.
        return (count + rows - 1) / rows;
    }
    const float inner = self.rect().width - padding.left - padding.right;
    // The last column has no spacing after it, so one spacing is added before dividing. An inner
    // width of 320 with cells of 100 and spacing 10 gives 330 / 110 = 3 columns. The 0.001 keeps
    // an exact fit from rounding down.
    const int fit = static_cast<int>(std::floor((inner + spacing.x + 0.001f) / (cellSize.x + spacing.x)));
    return std::clamp(fit, 1, count);
}

// Under a flexible constraint the column count comes from the current width, so the height answer
// depends on that width too.
float GridLayoutGroup::Preferred(RectTransform& self, int axis) {
    const int n = static_cast<int>(LayoutUtility::LayoutChildren(self).size());
    const int cols = Columns(self, n);
    const int rows = n > 0 ? (n + cols - 1) / cols : 0;
    if (axis == 0) return padding.left + padding.right + cols * cellSize.x + std::max(0, cols - 1) * spacing.x;
    return padding.top + padding.bottom + rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
}

void GridLayoutGroup::Arrange(RectTransform& self) {
    const auto kids = LayoutUtility::LayoutChildren(self);
    const int n = static_cast<int>(kids.size());
    if (n == 0) return;
    const int cols = Columns(self, n);
    const int rows = (n + cols - 1) / cols;
    const Rect r = self.rect();
    const float blockW = cols * cellSize.x + (cols - 1) * spacing.x, blockH = rows * cellSize.y + (rows - 1) * spacing.y;
    // Aligns the block of cells as a whole. If it is larger than the rect the free space is 0, and
    // the block starts at the padding.
    const float x0 = padding.left + std::max(0.0f, r.width - padding.left - padding.right - blockW) * AlignX(childAlignment);
    const float y0 = padding.top + std::max(0.0f, r.height - padding.top - padding.bottom - blockH) * AlignY(childAlignment);
    for (int i = 0; i < n; ++i) {
        // Fills row by row, under a fixed row count as well: with 4 columns, child 6 goes to
        // column 2 of row 1.
        const int cx = i % cols, cy = i / cols;
        SetChild(*kids[i], x0 + cx * (cellSize.x + spacing.x), y0 + cy * (cellSize.y + spacing.y), cellSize.x, cellSize.y);
    }
}

// ---- fitter

void ContentSizeFitter::Fit(RectTransform& self) {
    // Width is fitted before height because the height of wrapped text depends on it.
    if (horizontalFit != FitMode::Unconstrained) {
        const float w = horizontalFit == FitMode::PreferredSize ? LayoutUtility::GetPreferredSize(self, 0) : LayoutUtility::GetMinSize(self, 0);
        // sizeDelta is what is left after the anchors' span.
        const float span = self.rect().width - self.sizeDelta.x;
        // With anchors spanning 300 and a wanted width of 200, sizeDelta becomes -100. Anchors on
        // one point have no span, so the width goes in directly.
        self.sizeDelta.x = w - (self.anchorMin.x == self.anchorMax.x ? 0 : span);
    }
    if (verticalFit != FitMode::Unconstrained) {
        // With both anchors on one point this reads the sizeDelta just written above, so the
        // height is measured at the new width.
        float width = self.anchorMin.x == self.anchorMax.x ? self.sizeDelta.x : self.rect().width;
        const float h = verticalFit == FitMode::PreferredSize ? LayoutUtility::GetPreferredSize(self, 1, width) : LayoutUtility::GetMinSize(self, 1);
        const float span = self.rect().height - self.sizeDelta.y;
        self.sizeDelta.y = h - (self.anchorMin.y == self.anchorMax.y ? 0 : span);
    }
}

}  // namespace engine::ui
