/*
 * Lays out canvases to fit the screen, turns their graphics into triangles for the overlay, and
 * finds the graphics under a point. Canvases register with UISystem while enabled, and the
 * overlay's collect event calls Build, which runs Layout and then walks each outermost canvas.
 * Build and Raycast share that walk, so fading groups, masks and order are worked out the same way
 * for both. Raycast does no layout of its own and sees the rectangles of the latest one.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

// ---- Canvas

void Canvas::Awake() { RectOf(gameObject()); }
void Canvas::OnEnable() { UISystem::Of(context()).Register(this); }
void Canvas::OnDisable() { UISystem::Of(context()).Unregister(this); }
// Runs the layout without drawing, for code that changed the UI and needs the new rectangles
// before the next Build.
void Canvas::ForceUpdateCanvases(Context& context) { UISystem::Of(context).Layout(); }

float CanvasScaler::ComputeScale(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
    // Keeps zero and negative sizes out of the divisions and logarithms below.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    // The smaller ratio keeps the canvas at least as large as the reference on both axes: 1600x900
    // against 800x600 gives min(2, 1.5) = 1.5, so a canvas of about 1067x600.
    if (uiScaleMode == ScaleMode::Expand) return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
    const float lw = std::log2(screen.x / referenceResolution.x), lh = std::log2(screen.y / referenceResolution.y);
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blending logarithms makes doubling and halving cancel out: ratios 2 and 0.5 with a match of
    // 0.5 give 2^0 = 1, where a plain average would give 1.25. Match 0 follows the width, 1 the
    // height.
    return std::pow(2.0f, lw + (lh - lw) * m);
}

// ---- UISystem

UISystem& UISystem::Of(Context& context) {
    // The overlay first, so it outlives this system when the context's stores are torn down.
    UIOverlay& overlay = UIOverlay::Of(context);
    UISystem& s = context.Static<UISystem>();
    // A set context_ marks the hook as installed, so repeated calls do not subscribe twice and
    // draw everything double.
    if (!s.context_) {
        s.context_ = &context;
        s.hook_ = overlay.collect.Subscribe([&s](UIDrawList& list) { s.Build(list); });
    }
    return s;
}

UISystem::~UISystem() {
    // The lambda in the hook refers to this system, so it has to be removed, provided the overlay
    // still exists.
    if (context_)
        if (UIOverlay* o = context_->FindStatic<UIOverlay>()) o->collect.Unsubscribe(hook_);
}

void UISystem::Register(Canvas* c) {
    for (auto& r : canvases_)
        if (r.get() == c) return;
    // Each registration takes a fresh number, so disabling and enabling a canvas puts it in front
    // of others with the same sortingOrder.
    c->order_ = nextOrder_++;
    canvases_.emplace_back(c);
}

void UISystem::Unregister(Canvas* c) {
    // Also drops references whose canvas is already gone.
    std::erase_if(canvases_, [c](const Ref<Canvas>& r) { return !r || r.get() == c; });
}

std::vector<Canvas*> UISystem::Sorted() {
    std::vector<Canvas*> out;
    for (auto& r : canvases_)
        if (Canvas* c = r.get(); c && c->isActiveAndEnabled()) {
            // A canvas inside another is drawn as part of it.
            Transform* p = c->transform().parent();
            // The search starts at the parent because the canvas would otherwise find itself.
            if (p && p->GetComponentInParent<Canvas>()) continue;
            out.push_back(c);
        }
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
        return a->sortingOrder != b->sortingOrder ? a->sortingOrder < b->sortingOrder : a->order_ < b->order_;
    });
    return out;
}

Vector2 UISystem::screenSize() const {
    // An override counts only when both sides are positive; otherwise the real screen is used.
    if (override_.x > 0 && override_.y > 0) return override_;
    const Screen& s = Screen::Of(*context_);
    return {static_cast<float>(s.width), static_cast<float>(s.height)};
}

namespace {
// Works from the top down: a node's own rectangle must be final before its children are placed
// against it. The fitter runs before ApplyLayout because it sets the size that call uses.
void LayoutNode(RectTransform& rt, const Rect& parent) {
    if (auto* f = rt.GetComponent<ContentSizeFitter>(); f && f->enabled()) f->Fit(rt);
    rt.ApplyLayout(parent);
    // A fitter that depends on the width just computed (wrapped text) settles in one more step.
    if (auto* f = rt.GetComponent<ContentSizeFitter>(); f && f->enabled() && f->verticalFit != ContentSizeFitter::FitMode::Unconstrained) {
        f->Fit(rt);
        rt.ApplyLayout(parent);
    }
    // The group places the children, so it needs this node's finished rectangle and must run
    // before the recursion below lays them out.
    if (auto* g = rt.GetComponent<LayoutGroup>(); g && g->enabled()) g->Arrange(rt);
    const Rect own = rt.rect();
    for (Transform* c : rt.transform().children()) {
        if (!c->gameObject().activeInHierarchy()) continue;
        if (auto* crt = c->GetComponent<RectTransform>()) LayoutNode(*crt, own);
    }
}
}  // namespace

void UISystem::Layout() {
    if (!context_) return;
    const Vector2 screen = screenSize();
    for (Canvas* c : Sorted()) {
        RectTransform* rt = RectOf(c->gameObject());
        auto* scaler = c->GetComponent<CanvasScaler>();
        const float scale = scaler && scaler->enabled() ? scaler->ComputeScale(screen) : 1.0f;
        c->scaleFactor_ = scale;
        // Size times scale gives back the screen: 1600x900 at scale 1.5 is about 1067x600 units.
        // With the position and rotation reset below, the canvas's world coordinates are screen
        // pixels, which clipping and hit tests rely on.
        c->size_ = {screen.x / scale, screen.y / scale};
        Transform& t = c->transform();
        t.SetPosition({0, 0, 0});
        t.SetRotation(Quaternion::identity());
        t.SetLocalScale({scale, scale, 1});
        rt->SetRootRect(c->size_);
        const Rect own = rt->rect();
        for (Transform* child : t.children()) {
            if (!child->gameObject().activeInHierarchy()) continue;
            if (auto* crt = child->GetComponent<RectTransform>()) LayoutNode(*crt, own);
        }
    }
}

// ---- drawing and hit tests share one walk over the hierarchy

namespace {

// What an object inherits on the way down. `clip` is in screen space and means something only
// while hasClip is set.
struct WalkState {
    float alpha = 1;
    bool blocks = true;
    bool hasClip = false;
    Rect clip;
};

Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    // Rectangles that do not overlap give an empty one instead of a negative size: spans 0..10 and
    // 20..30 yield x0 = 20, x1 = 10, and the max makes the width 0.
    return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

// Enter state for one object: groups fade and block, masks clip its children.
WalkState Enter(const GameObject& go, const WalkState& parent, bool& clipsChildren, Rect& childClip) {
    WalkState s = parent;
    for (auto* g : go.GetComponents<CanvasGroup>()) {
        if (!g->enabled()) continue;
        // Ignoring the parents resets alpha and blocking but not the clip. Otherwise alphas
        // multiply, so 0.5 inside 0.5 shows at 0.25.
        if (g->ignoreParentGroups) { s.alpha = g->alpha; s.blocks = g->blocksRaycasts; }
        else { s.alpha *= g->alpha; s.blocks = s.blocks && g->blocksRaycasts; }
    }
    clipsChildren = false;
    auto* mask = go.GetComponent<Mask>();
    auto* mask2 = go.GetComponent<RectMask2D>();
    if ((mask && mask->enabled()) || (mask2 && mask2->enabled())) {
        if (auto* rt = go.GetComponent<RectTransform>()) {
            // Either mask kind clips to its object's rectangle, whatever shape its graphic has.
            // The result goes to childClip and not into `s`, so the object itself is cut only by
            // masks above it.
            Rect r = rt->screenRect();
            childClip = s.hasClip ? Intersect(s.clip, r) : r;
            clipsChildren = true;
        }
    }
    return s;
}

// Visits a parent before its children and siblings in order, so later visits belong on top. An
// inactive object takes its whole subtree out of the walk.
template <class Visit>
void Walk(const GameObject& go, const WalkState& parent, Visit& visit) {
    if (!go.activeInHierarchy()) return;
    bool clips = false;
    Rect childClip;
    WalkState s = Enter(go, parent, clips, childClip);
    visit(go, s);
    WalkState forChildren = s;
    if (clips) { forChildren.hasClip = true; forChildren.clip = childClip; }
    for (Transform* c : go.transform().children()) Walk(c->gameObject(), forChildren, visit);
}

// Sutherland-Hodgman against one axis-aligned edge.
void ClipAgainst(std::vector<UIVertex>& poly, int axis, float bound, bool keepGreater) {
    // Each edge can add one corner to a convex polygon, so a triangle cut by all four sides has at
    // most seven.
    std::vector<UIVertex> out;
    const size_t n = poly.size();
    auto inside = [&](const UIVertex& v) { float c = axis == 0 ? v.position.x : v.position.y; return keepGreater ? c >= bound : c <= bound; };
    for (size_t i = 0; i < n; ++i) {
        const UIVertex& a = poly[i];
        const UIVertex& b = poly[(i + 1) % n];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) {
            const float ca = axis == 0 ? a.position.x : a.position.y, cb = axis == 0 ? b.position.x : b.position.y;
            // The divisor cannot be zero, since one end is inside the bound and the other is not.
            // From 0 to 10 with the bound at 4, t is 0.4, and uv and colour are mixed by the same
            // amount.
            const float t = (bound - ca) / (cb - ca);
            UIVertex v;
            v.position = Vector2::LerpUnclamped(a.position, b.position, t);
            v.uv = Vector2::LerpUnclamped(a.uv, b.uv, t);
            v.color = Color::LerpUnclamped(a.color, b.color, t);
            out.push_back(v);
        }
    }
    poly = std::move(out);
}

void Emit(UIDrawList& list, const UIMesh::Part& part, const Matrix4x4& m, Color tint, float alpha, const WalkState& s) {
    if (part.indices.empty()) return;
    // Must come before the indices are added, because the count below goes to the last command in
    // the list.
    list.UseTexture(part.texture);
    std::vector<UIVertex> world(part.vertices.size());
    for (size_t i = 0; i < part.vertices.size(); ++i) {
        const UIVertex& v = part.vertices[i];
        const Vector3 p = m.MultiplyPoint3x4({v.position.x, v.position.y, 0});
        world[i] = {{p.x, p.y}, v.uv, Color(v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b, v.color.a * tint.a * alpha)};
    }
    const Rect& cl = s.clip;
    auto in = [&](const UIVertex& v) { return v.position.x >= cl.xMin() && v.position.x <= cl.xMax() && v.position.y >= cl.yMin() && v.position.y <= cl.yMax(); };
    if (!s.hasClip || std::all_of(world.begin(), world.end(), in)) {
        // Whole mesh at once, vertices shared between its triangles.
        const auto base = static_cast<uint32_t>(list.vertices.size());
        list.vertices.insert(list.vertices.end(), world.begin(), world.end());
        uint32_t added = 0;
        for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
            // A triangle with an index out of range is dropped whole, and `added` counts only what
            // was really pushed, so the command's count matches the index list.
            if (part.indices[i] >= world.size() || part.indices[i + 1] >= world.size() || part.indices[i + 2] >= world.size()) continue;
            for (int k = 0; k < 3; ++k) list.indices.push_back(base + part.indices[i + k]);
            added += 3;
        }
        list.commands.back().indexCount += added;
        return;
    }
    for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
        const uint32_t i0 = part.indices[i], i1 = part.indices[i + 1], i2 = part.indices[i + 2];
        if (i0 >= world.size() || i1 >= world.size() || i2 >= world.size()) continue;
        const UIVertex &a = world[i0], &b = world[i1], &c = world[i2];
        if (in(a) && in(b) && in(c)) { list.AddTriangle(a, b, c); continue; }
        std::vector<UIVertex> poly{a, b, c};
        ClipAgainst(poly, 0, cl.xMin(), true);
        // Fewer than three corners means nothing is left, so the remaining edges are skipped and
        // the fan below adds no triangles.
        if (poly.size() >= 3) ClipAgainst(poly, 0, cl.xMax(), false);
        if (poly.size() >= 3) ClipAgainst(poly, 1, cl.yMin(), true);
        if (poly.size() >= 3) ClipAgainst(poly, 1, cl.yMax(), false);
        // Clipping keeps the polygon convex, so a fan from its first corner covers it: five
        // corners give (0,1,2), (0,2,3) and (0,3,4).
        for (size_t k = 1; k + 1 < poly.size(); ++k) list.AddTriangle(poly[0], poly[k], poly[k + 1]);
    }
}

}  // namespace

void UISystem::Build(UIDrawList& list) {
    Layout();
    lastGraphicCount = 0;
    UIMesh mesh;
    for (Canvas* c : Sorted()) {
        const float scale = c->scaleFactor();
        auto visit = [&](const GameObject& go, const WalkState& s) {
            // Skips this object only. The walk goes on, as a child group that ignores its parents
            // may still be visible.
            if (s.alpha <= 0) return;
            auto* rt = go.GetComponent<RectTransform>();
            if (!rt) return;
            auto* mask = go.GetComponent<Mask>();
            // A mask with its graphic hidden still clips its children, since Enter handles that
            // separately.
            const bool hideOwn = mask && mask->enabled() && !mask->showMaskGraphic;
            for (const auto& comp : go.components()) {
                auto* g = dynamic_cast<Graphic*>(comp.get());
                if (!g || !g->enabled() || g->destroyPending() || hideOwn) continue;
                mesh.Clear();
                // Text rasterises at the canvas scale: a button's press pop must not fill the atlas.
                g->PopulateMesh(mesh, rt->rect(), scale);
                // Effects change the mesh before Emit applies tint and alpha, so what they add
                // fades with the graphic. With several, each works on the result of the one
                // before.
                for (auto* fx : go.GetComponents<Shadow>())
                    if (fx->enabled()) fx->Modify(mesh);
                const Matrix4x4 m = go.transform().localToWorldMatrix();
                for (const auto& part : mesh.parts) Emit(list, part, m, g->tint, s.alpha, s);
                ++lastGraphicCount;
            }
        };
        Walk(c->gameObject(), WalkState{}, visit);
    }
    // Comes after all canvases because filling text meshes may have added glyphs to the atlas.
    if (context_) FontLibrary::Of(*context_).Upload();
}

std::vector<RaycastResult> UISystem::Raycast(Vector2 p) {
    std::vector<RaycastResult> hits;
    int depth = 0;
    for (Canvas* c : Sorted()) {
        auto visit = [&](const GameObject& go, const WalkState& s) {
            // Counts every visited object, hit or not, and runs on across canvases, so a larger
            // depth means drawn later.
            ++depth;
            // Alpha is not tested, so a fully transparent graphic can still be hit unless a group
            // stops blocking.
            if (!s.blocks) return;
            if (s.hasClip && !(p.x >= s.clip.xMin() && p.x <= s.clip.xMax() && p.y >= s.clip.yMin() && p.y <= s.clip.yMax())) return;
            auto* rt = go.GetComponent<RectTransform>();
            if (!rt) return;
            for (const auto& comp : go.components()) {
                auto* g = dynamic_cast<Graphic*>(comp.get());
                if (!g || !g->enabled() || !g->raycastTarget || g->destroyPending()) continue;
                if (!rt->ContainsScreenPoint(p)) continue;
                hits.push_back({g, const_cast<GameObject*>(&go), depth});
                // One hit per object is enough, even when several of its graphics contain the
                // point.
                break;
            }
        };
        Walk(c->gameObject(), WalkState{}, visit);
    }
    // The walk goes from back to front, so reversing puts the topmost graphic first.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

}  // namespace engine::ui
