#pragma once
// The game's look: a bright, friendly palette, rounded panel and button sprites (sliced), and
// icons drawn in code. The sprites are painted on first use into the UI atlas the fonts also use,
// so panels, icons and text batch into few draw calls.
#include <array>
#include <memory>

#include "engine/core/Color.h"
#include "engine/render/Image.h"
#include "engine/ui/Graphic.h"

namespace engine {
class Context;
}

namespace engine::ui {

class UIAtlas;

enum class Icon { Coin, Lock, Heart, Ammo, ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Gear, Chat, Pause, Check, Close, Star, Play, Camera, Grenade, Scope, Count };

enum class ButtonStyle { Primary, Secondary, Success, Danger, Neutral };

struct Theme {
    static Theme& Of(Context& context);

    // ---- palette
    Color sky{0.36f, 0.72f, 0.98f, 1};          // screen backgrounds
    Color panel{1.0f, 0.98f, 0.94f, 1};         // cards and dialogs
    Color panelTint{0.93f, 0.95f, 1.0f, 1};     // rows inside cards
    Color primary{1.0f, 0.62f, 0.12f, 1};       // main actions (orange)
    Color secondary{0.25f, 0.55f, 1.0f, 1};     // other actions (blue)
    Color success{0.30f, 0.80f, 0.35f, 1};
    Color danger{0.95f, 0.30f, 0.32f, 1};
    Color neutral{0.62f, 0.66f, 0.78f, 1};
    Color accent{1.0f, 0.84f, 0.15f, 1};        // coins, highlights
    Color text{0.20f, 0.22f, 0.33f, 1};         // on light panels
    Color textOnColor{1, 1, 1, 1};
    Color textMuted{0.52f, 0.55f, 0.66f, 1};
    Color shadow{0.05f, 0.10f, 0.25f, 0.28f};

    // ---- sprites (all in `atlas`)
    std::shared_ptr<Texture> atlas;  // the shared UI atlas
    SpritePtr white;        // a plain pixel block
    SpritePtr panelSprite;  // rounded rectangle, large corners
    SpritePtr smallRound;   // rounded rectangle, small corners (fields, rows)
    SpritePtr buttonSprite; // rounded with a darker lip along the bottom
    SpritePtr pill;         // fully round ends
    SpritePtr circle;
    SpritePtr ring;         // circle outline
    SpritePtr checkBox;
    std::array<SpritePtr, static_cast<size_t>(Icon::Count)> icons;

    SpritePtr icon(Icon i) const { return icons[static_cast<size_t>(i)]; }
    Color ButtonColor(ButtonStyle s) const;

    // Paints the sprites into the atlas (Of does this on first use).
    void Build(UIAtlas& atlas);
};

// Draws shapes into a picture with soft (anti-aliased) edges, for sprites made in code.
class Painter {
public:
    explicit Painter(engine::Image& image, int x, int y, int size) : img_(image), x_(x), y_(y), w_(size), h_(size) {}
    Painter(engine::Image& image, int x, int y, int w, int h) : img_(image), x_(x), y_(y), w_(w), h_(h) {}
    // sdf: signed distance in pixels (negative inside), p in the cell with y up.
    template <class F> void Fill(F&& sdf, Color c);

    static float Circle(Vector2 p, Vector2 c, float r) { return (p - c).magnitude() - r; }
    static float RoundBox(Vector2 p, Vector2 c, Vector2 half, float r);
    static float Segment(Vector2 p, Vector2 a, Vector2 b, float r);
    // Convex or not: polygon given counter-clockwise or clockwise.
    static float Polygon(Vector2 p, const Vector2* pts, int n);

private:
    void Blend(int px, int py, Color c, float coverage);
    engine::Image& img_;
    int x_, y_, w_, h_;
};

template <class F>
void Painter::Fill(F&& sdf, Color c) {
    for (int yy = 0; yy < h_; ++yy)
        for (int xx = 0; xx < w_; ++xx) {
            const Vector2 p{xx + 0.5f, (h_ - 1 - yy) + 0.5f};
            const float d = sdf(p);
            const float cov = d <= -0.5f ? 1.0f : d >= 0.5f ? 0.0f : 0.5f - d;
            if (cov > 0) Blend(x_ + xx, y_ + yy, c, cov);
        }
}

}  // namespace engine::ui
