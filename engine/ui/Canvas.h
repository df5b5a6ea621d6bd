#pragma once
// Canvases: roots of screen-space UI drawn over the 3D view. A canvas fills the screen; with a
// CanvasScaler its units follow a reference resolution, so a layout made for 1280x720 fits any
// screen (scaleFactor = screen pixels per canvas unit). Canvases draw by sortingOrder (then by
// the order they were enabled); inside one, elements draw in hierarchy order, children over
// their parents. Inactive objects neither draw nor take pointer events.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Rect.h"
#include "engine/core/Vector2.h"
#include "engine/render/UIDrawList.h"

namespace engine::ui {

class Graphic;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay };

class Canvas final : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;

    // Screen pixels per canvas unit (as of the last layout pass).
    float scaleFactor() const { return scaleFactor_; }
    // The canvas size in its own units.
    Vector2 size() const { return size_; }
    // Lays out every canvas of this context now (normally done before events and drawing).
    static void ForceUpdateCanvases(Context& context);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class UISystem;
    float scaleFactor_ = 1;
    Vector2 size_{};
    uint64_t order_ = 0;
};

class CanvasScaler final : public Component {
public:
    // Expand: the canvas is never smaller than the reference either way (the smaller of the two
    // ratios), so a layout made for the reference fits any aspect; a wide phone gets room at the sides.
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize, Expand };
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1280, 720};
    // 0 follows the width, 1 the height, in between blends them (logarithmically).
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1;  // ConstantPixelSize

    float ComputeScale(Vector2 screen) const;
};

// Fades and switches off interaction of a whole branch.
class CanvasGroup final : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// Clips children to its rectangle; showMaskGraphic false hides its own graphic.
class Mask final : public Component {
public:
    bool showMaskGraphic = true;
};
// The same without a graphic of its own.
class RectMask2D final : public Component {};

struct RaycastResult {
    Graphic* graphic = nullptr;
    GameObject* gameObject = nullptr;
    int depth = 0;  // draw position: higher is on top
};

// The per-context UI driver: lays out canvases, builds the overlay draw list, answers raycasts.
class UISystem {
public:
    static UISystem& Of(Context& context);
    ~UISystem();

    void Layout();
    void Build(UIDrawList& list);
    // Graphics under a screen point that take raycasts, topmost first.
    std::vector<RaycastResult> Raycast(Vector2 screenPoint);
    // Screen size the canvases fill (the render Screen, unless set here for tests).
    Vector2 screenSize() const;
    void SetScreenSizeOverride(Vector2 size) { override_ = size; }

    // Figures of the last Build.
    int lastGraphicCount = 0;

private:
    friend class Canvas;
    void Register(Canvas* canvas);
    void Unregister(Canvas* canvas);
    std::vector<Canvas*> Sorted();

    Context* context_ = nullptr;
    std::vector<Ref<Canvas>> canvases_;
    uint64_t nextOrder_ = 1;
    EventToken hook_;
    Vector2 override_{};
};

}  // namespace engine::ui
