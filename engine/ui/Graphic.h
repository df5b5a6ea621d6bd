#pragma once
// What the UI draws: Image (colour, sprite or texture; simple, sliced, filled), RawImage (any
// texture, render textures too) and Text. Each builds its mesh in local units (relative to its
// pivot); the UI system places it on screen, fades it with its groups and clips it by masks.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Rect.h"
#include "engine/core/Vector4.h"
#include "engine/render/Texture.h"
#include "engine/render/UIDrawList.h"
#include "engine/ui/Font.h"

namespace engine::ui {

class Canvas;
class RectTransform;

// A region of a texture; border (left, bottom, right, top, in pixels) keeps its corners unstretched
// when the image is sliced. uv runs down the picture (y 0 is the top row).
struct Sprite {
    std::shared_ptr<Texture> texture;
    Rect uv{0, 0, 1, 1};
    Vector2 size{1, 1};  // pixels
    Vector4 border{};
};
using SpritePtr = std::shared_ptr<const Sprite>;

// Geometry of one graphic, one part per texture.
struct UIMesh {
    struct Part {
        std::shared_ptr<const Texture> texture;
        std::vector<UIVertex> vertices;
        std::vector<uint32_t> indices;
    };
    std::vector<Part> parts;

    Part& PartFor(const std::shared_ptr<const Texture>& texture);
    // uv rect in texture space (y down).
    void AddQuad(const std::shared_ptr<const Texture>& texture, const Rect& r, const Rect& uv, Color c);
    void Clear() { parts.clear(); }
};

class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;
    // Multiplied in when drawing: widgets tint their graphic with it (pressed, disabled) without
    // touching `color`, which belongs to the game (fades, team colours).
    Color tint = Color::white();

    RectTransform* rectTransform() const;
    Canvas* canvas() const;
    void SetAlpha(float a) { color.a = a; }
    float alpha() const { return color.a; }
    // Builds the mesh; pixelScale is screen pixels per local unit (text rasterises at that size).
    virtual void PopulateMesh(UIMesh& mesh, const Rect& rect, float pixelScale) = 0;

protected:
    void Awake() override;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right, 2 top, 3 left.
    enum Origin { Left = 0, Right = 1, Bottom = 0, Top = 1 };

    SpritePtr sprite;
    std::shared_ptr<Texture> texture;  // used when there is no sprite
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    bool preserveAspect = false;
    // Sliced borders are divided by this: larger values give smaller corners.
    float pixelsPerUnitMultiplier = 1;
    // Draw the sliced centre (false gives a frame).
    bool fillCenter = true;

    void PopulateMesh(UIMesh& mesh, const Rect& rect, float pixelScale) override;

private:
    void Sliced(UIMesh& mesh, const Rect& rect, const std::shared_ptr<const Texture>& tex, Rect uv);
    void Filled(UIMesh& mesh, const Rect& rect, const std::shared_ptr<const Texture>& tex, Rect uv);
};

class RawImage final : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};
    void PopulateMesh(UIMesh& mesh, const Rect& rect, float pixelScale) override;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

// Where each glyph goes, for measuring and drawing.
struct TextLayout {
    struct Quad {
        Rect rect;   // local units
        Rect uv;
        Color color;
        const Font* font = nullptr;
    };
    std::vector<Quad> quads;
    std::vector<float> lineWidths;
    float width = 0, height = 0;  // of the laid-out block, local units
    int lines = 0;
};

class Text final : public Graphic {
public:
    Text() { raycastTarget = false; }
    std::string text;
    // The face to draw with; null: the library's DejaVu Sans (Bold for bold text and <b> runs).
    // A face of its own draws its <b> runs with the same face.
    Font* font = nullptr;
    float fontSize = 24;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool supportRichText = true;
    float lineSpacing = 1;

    void SetText(std::string value) { text = std::move(value); }
    // Size the text wants: unwrapped width; height when wrapped at `width` (the current width by default).
    float preferredWidth();
    float preferredHeight(float width = -1);
    // Lays out without drawing (pixelScale 1 unless given).
    TextLayout Layout(const Rect& rect, float pixelScale = 1, bool measureOnly = false);
    void PopulateMesh(UIMesh& mesh, const Rect& rect, float pixelScale) override;
};

// Mesh effects on the same object as a graphic: a drop shadow, or an outline (four shadows).
class Shadow : public Component {
public:
    Color effectColor{0, 0, 0, 0.5f};
    Vector2 effectDistance{2, -2};
    virtual void Modify(UIMesh& mesh) const;
};
class Outline final : public Shadow {
public:
    void Modify(UIMesh& mesh) const override;
};

}  // namespace engine::ui
