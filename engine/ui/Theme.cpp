/*
 * Paints the theme's sprites and icons into the shared UI atlas and supplies the drawing maths for
 * it. Theme::Of runs Build the first time; Build reserves a cell per sprite and hands a Painter to
 * a paint lambda. Fill evaluates a signed distance at each pixel centre of the cell, turns it into
 * edge coverage and passes that to Blend, which composites it over what is already there. Later
 * fills therefore cover earlier ones, and their order inside an icon matters. Shapes are combined
 * on their distances: min joins them, max with a negated distance cuts a hole, and subtracting a
 * number grows them.
 */
#include "engine/ui/Theme.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/ui/Font.h"

namespace engine::ui {

namespace {

constexpr int kPad = 4;  // transparent space around each sprite, so filtering never picks a neighbour

// A positive angle turns counter-clockwise, with y up. To turn a shape, callers rotate the sample
// point by the opposite angle.
Vector2 Rotate(Vector2 p, Vector2 c, float deg) {
    const float a = deg * Mathf::Deg2Rad(), cs = std::cos(a), sn = std::sin(a);
    const Vector2 d = p - c;
    return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}

}  // namespace

// Measures to a box shrunk by r on each side, then subtracts r to round the corners. The first
// term works outside that inner box, the min term inside it. For half size 10 and r 4, the centre
// gives -6 - 4 = -10, the true depth. r should not exceed the smaller half size.
float Painter::RoundBox(Vector2 p, Vector2 c, Vector2 half, float r) {
    const float qx = std::abs(p.x - c.x) - half.x + r, qy = std::abs(p.y - c.y) - half.y + r;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float Painter::Segment(Vector2 p, Vector2 a, Vector2 b, float r) {
    const Vector2 pa = p - a, ba = b - a;
    // h is the nearest point along the segment, clamped to its ends, which makes the ends round.
    // The floor on the divisor avoids dividing by zero when a equals b; the shape is then a
    // circle.
    const float h = std::clamp((pa.x * ba.x + pa.y * ba.y) / std::max(1e-6f, ba.sqrMagnitude()), 0.0f, 1.0f);
    return (pa - ba * h).magnitude() - r;
}

// Keeps the smallest squared distance to an edge and takes one root at the end. j trails i, so the
// first turn handles the edge that closes the outline. Needs at least one point, as v[0] is read
// at once.
float Painter::Polygon(Vector2 p, const Vector2* v, int n) {
    float d = (p - v[0]).sqrMagnitude();
    float s = 1;
    for (int i = 0, j = n - 1; i < n; j = i, ++i) {
        const Vector2 e = v[j] - v[i], w = p - v[i];
        const float h = std::clamp((w.x * e.x + w.y * e.y) / std::max(1e-6f, e.sqrMagnitude()), 0.0f, 1.0f);
        d = std::min(d, (w - e * h).sqrMagnitude());
        // Each edge crossed on one side of p flips the sign, so an odd number of crossings means
        // inside. One comparison includes equality and the other does not, so a vertex shared by
        // two edges is not counted twice.
        const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// Source-over blending with colour not premultiplied by alpha. Pixels outside the image are
// skipped; keeping within the sprite's cell is up to Fill.
void Painter::Blend(int px, int py, Color c, float coverage) {
    if (px < 0 || py < 0 || px >= img_.width || py >= img_.height) return;
    uint8_t* d = &img_.pixels[(static_cast<size_t>(py) * img_.width + px) * 4];
    const float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
    const float da = d[3] / 255.0f;
    const float oa = sa + da * (1 - sa);
    // Nothing visible on either side; returning here also avoids a division by zero below.
    if (oa <= 0) return;
    const float src[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
        // Dividing by the resulting alpha keeps soft edges in full colour. White at coverage 0.5
        // over an empty pixel stores colour 255 and alpha 128, not a grey.
        const float v = (src[k] * sa + d[k] / 255.0f * da * (1 - sa)) / oa;
        d[k] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    d[3] = static_cast<uint8_t>(oa * 255.0f + 0.5f);
}

// The theme is held per context, and a null atlas marks it as not built yet. The atlas comes from
// the font library, which is how text and sprites share one texture.
Theme& Theme::Of(Context& context) {
    Theme& t = context.Static<Theme>();
    if (!t.atlas) t.Build(*FontLibrary::Of(context).atlas());
    return t;
}

Color Theme::ButtonColor(ButtonStyle s) const {
    switch (s) {
        case ButtonStyle::Primary: return primary;
        case ButtonStyle::Secondary: return secondary;
        case ButtonStyle::Success: return success;
        case ButtonStyle::Danger: return danger;
        case ButtonStyle::Neutral: return neutral;
    }
    // Reached only by a value outside the enum.
    return primary;
}

void Theme::Build(UIAtlas& shared) {
    engine::Image& img = shared.pixels();
    atlas = shared.texture();
    const float AW = static_cast<float>(img.width), AH = static_cast<float>(img.height);
    // Reserves a padded cell, paints inside the padding and describes the inner part as a sprite.
    // A 96x96 sprite asks for 104x104, and its uv leaves the 4-pixel margin out. When no place is
    // found the result is null and paint is not run, so any sprite of the theme can be null.
    auto make = [&](int w, int h, Vector4 border, auto&& paint) -> SpritePtr {
        int x = 0, y = 0;
        if (!shared.PlaceSprite(w + 2 * kPad, h + 2 * kPad, x, y)) return nullptr;
        x += kPad;
        y += kPad;
        Painter p(img, x, y, w, h);
        paint(p, static_cast<float>(w), static_cast<float>(h));
        auto s = std::make_shared<Sprite>();
        s->texture = atlas;
        s->uv = Rect(static_cast<float>(x) / AW, static_cast<float>(y) / AH, static_cast<float>(w) / AW, static_cast<float>(h) / AH);
        s->size = {static_cast<float>(w), static_cast<float>(h)};
        s->border = border;
        return s;
    };
    const Color W{1, 1, 1, 1};
    // A constant distance of -10 is far inside, so every pixel gets full coverage.
    white = make(8, 8, {}, [&](Painter& p, float, float) { p.Fill([](Vector2) { return -10.0f; }, W); });
    // Sample the middle of the block only, so filtering never reaches the transparent padding.
    if (white) {
        auto s = std::make_shared<Sprite>(*white);
        // Starting 3 pixels in and taking 2 leaves three white pixels on each side of the 8. Only
        // the uv shrinks; the copied size stays 8 by 8.
        s->uv = Rect(s->uv.x + 3.0f / AW, s->uv.y + 3.0f / AH, 2.0f / AW, 2.0f / AH);
        white = s;
    }
    // The shape stops 1 pixel short of the cell, leaving room for its soft edge. The corner curve
    // ends 1 + 28 = 29 pixels in, within the 32-pixel border, so slicing does not stretch it. A
    // larger radius needs a larger border; smallRound and checkBox follow the same rule.
    panelSprite = make(96, 96, {32, 32, 32, 32}, [&](Painter& p, float w, float h) {
        p.Fill([&](Vector2 q) { return Painter::RoundBox(q, {w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, 28); }, W);
    });
    smallRound = make(48, 48, {16, 16, 16, 16}, [&](Painter& p, float w, float h) {
        p.Fill([&](Vector2 q) { return Painter::RoundBox(q, {w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, 13); }, W);
    });
    // Lip and face are equal boxes 8 pixels apart: the lip spans y 1 to 95 and the face 9 to 103.
    // The border of 40 is the usual 32 plus those 8 pixels.
    buttonSprite = make(96, 104, {32, 40, 32, 32}, [&](Painter& p, float w, float h) {
        // The lip: the same shape, darker, showing below the face.
        p.Fill([&](Vector2 q) { return Painter::RoundBox(q, {w / 2, (h - 8) / 2}, {w / 2 - 1, (h - 8) / 2 - 1}, 28); }, Color(0.68f, 0.68f, 0.72f, 1));
        p.Fill([&](Vector2 q) { return Painter::RoundBox(q, {w / 2, h / 2 + 4}, {w / 2 - 1, (h - 8) / 2 - 1}, 28); }, W);
    });
    // The borders of 32 use up the whole 64-pixel cell, so the slices between them have no width
    // of their own.
    pill = make(64, 64, {32, 32, 32, 32}, [&](Painter& p, float w, float h) {
        p.Fill([&](Vector2 q) { return Painter::Circle(q, {w / 2, h / 2}, w / 2 - 1); }, W);
    });
    circle = make(128, 128, {}, [&](Painter& p, float w, float h) {
        p.Fill([&](Vector2 q) { return Painter::Circle(q, {w / 2, h / 2}, w / 2 - 1); }, W);
    });
    ring = make(128, 128, {}, [&](Painter& p, float w, float h) {
        // The absolute value turns the disc's edge into a band: 6 pixels either side of radius 57,
        // so from 51 to 63.
        p.Fill([&](Vector2 q) { return std::abs(Painter::Circle(q, {w / 2, h / 2}, w / 2 - 7)) - 6; }, W);
    });
    checkBox = make(64, 64, {22, 22, 22, 22}, [&](Painter& p, float w, float h) {
        p.Fill([&](Vector2 q) { return Painter::RoundBox(q, {w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, 16); }, W);
    });

    // ---- icons, 128x128, y up
    const Vector2 C{64, 64};
    const Color outline{0.16f, 0.14f, 0.28f, 1};
    auto icon = [&](Icon i, auto&& paint) { icons[static_cast<size_t>(i)] = make(128, 128, {}, [&](Painter& p, float, float) { paint(p); }); };
    // Ten points 36 degrees apart, beginning at the top and alternating between the outer radius
    // ro and the inner radius ri.
    auto star = [](Vector2 q, Vector2 c, float ro, float ri) {
        Vector2 pts[10];
        for (int k = 0; k < 10; ++k) {
            const float a = (90.0f + k * 36.0f) * Mathf::Deg2Rad();
            const float r = k % 2 ? ri : ro;
            pts[k] = {c.x + std::cos(a) * r, c.y + std::sin(a) * r};
        }
        return Painter::Polygon(q, pts, 10);
    };
    icon(Icon::Coin, [&](Painter& p) {
        // The dark disc spans y 4 to 124 and the face 14 to 122, so the rim is 10 pixels thick at
        // the bottom and 2 at the top.
        p.Fill([&](Vector2 q) { return Painter::Circle(q, C, 60); }, Color(0.78f, 0.47f, 0.05f, 1));
        p.Fill([&](Vector2 q) { return Painter::Circle(q, {64, 68}, 54); }, Color(1.0f, 0.80f, 0.16f, 1));
        p.Fill([&](Vector2 q) { return std::abs(Painter::Circle(q, {64, 68}, 40)) - 3; }, Color(0.90f, 0.60f, 0.08f, 1));
        p.Fill([&](Vector2 q) { return star(q, {64, 68}, 26, 11); }, Color(0.92f, 0.58f, 0.06f, 1));
        p.Fill([&](Vector2 q) { return Painter::Segment(q, {36, 92}, {48, 102}, 5); }, Color(1, 1, 1, 0.7f));
    });
    icon(Icon::Lock, [&](Painter& p) {
        auto shackle = [](Vector2 q) {
            const Vector2 c{64, 78};
            // The arc exists only from y 78 up; below that the huge distance takes it out of the
            // min. The legs stand at x 37 and 91, which is 64 minus and plus the arc's radius of
            // 27, so they continue it without a step.
            float arc = q.y >= c.y ? std::abs((q - c).magnitude() - 27) - 8 : 1e9f;
            float legs = std::min(Painter::Segment(q, {37, 78}, {37, 50}, 8), Painter::Segment(q, {91, 78}, {91, 50}, 8));
            return std::min(arc, legs);
        };
        p.Fill([&](Vector2 q) { return shackle(q) - 4; }, outline);
        p.Fill(shackle, Color(0.80f, 0.83f, 0.92f, 1));
        // Painted after the shackle so that the body hides the lower ends of its legs.
        p.Fill([&](Vector2 q) { return Painter::RoundBox(q, {64, 40}, {50, 36}, 14); }, outline);
        p.Fill([&](Vector2 q) { return Painter::RoundBox(q, {64, 42}, {45, 31}, 11); }, Color(1.0f, 0.76f, 0.18f, 1));
        p.Fill([&](Vector2 q) { return std::min(Painter::Circle(q, {64, 48}, 9), Painter::RoundBox(q, {64, 34}, {4, 12}, 3)); }, outline);
    });
    icon(Icon::Heart, [&](Painter& p) {
        auto heart = [](Vector2 q) {
            const Vector2 tri[3] = {{14, 78}, {114, 78}, {64, 16}};
            // Two circles form the lobes and a triangle, grown by 4 to round its corners, forms
            // the point. The outline is the same distance grown by 5 and painted first.
            float d = std::min(Painter::Circle(q, {40, 82}, 27), Painter::Circle(q, {88, 82}, 27));
            return std::min(d, Painter::Polygon(q, tri, 3) - 4);
        };
        p.Fill([&](Vector2 q) { return heart(q) - 5; }, Color(0.55f, 0.05f, 0.15f, 1));
        p.Fill(heart, Color(1.0f, 0.28f, 0.40f, 1));
        p.Fill([&](Vector2 q) { return Painter::Segment(q, {30, 86}, {40, 98}, 6); }, Color(1, 1, 1, 0.75f));
    });
    icon(Icon::Ammo, [&](Painter& p) {
        // Each round is finished before the next. An outline reaches 13 + 4 = 17 pixels from its
        // centre, so neighbours 32 apart overlap by 2 pixels of outline, without covering the
        // previous casing. Wider shapes need wider spacing.
        for (float x : {32.0f, 64.0f, 96.0f}) {
            auto tip = [x](Vector2 q) { return std::min(Painter::Circle(q, {x, 84}, 12), Painter::RoundBox(q, {x, 76}, {12, 10}, 0)); };
            auto casing = [x](Vector2 q) { return Painter::RoundBox(q, {x, 44}, {13, 30}, 3); };
            p.Fill([&](Vector2 q) { return std::min(tip(q), casing(q)) - 4; }, outline);
            p.Fill(tip, Color(0.86f, 0.50f, 0.28f, 1));
            p.Fill(casing, Color(1.0f, 0.80f, 0.25f, 1));
            p.Fill([x](Vector2 q) { return Painter::RoundBox(q, {x, 22}, {14, 4}, 1); }, Color(0.75f, 0.52f, 0.10f, 1));
            p.Fill([x](Vector2 q) { return Painter::Segment(q, {x - 6, 30}, {x - 6, 62}, 2.5f); }, Color(1, 1, 1, 0.55f));
        }
    });
    auto arrow = [&](Icon i, float deg) {
        icon(i, [&](Painter& p) {
            p.Fill([&](Vector2 q) {
                // The arrow is defined pointing right, and the sample is turned back by deg. For
                // 90, the sample at (64, 104) maps to (104, 64), inside the head, so the arrow
                // points up.
                const Vector2 r = Rotate(q, C, -deg);
                const Vector2 head[3] = {{62, 104}, {108, 64}, {62, 24}};
                return std::min(Painter::Segment(r, {22, 64}, {74, 64}, 11), Painter::Polygon(r, head, 3) - 6);
            }, W);
        });
    };
    arrow(Icon::ArrowRight, 0);
    arrow(Icon::ArrowUp, 90);
    arrow(Icon::ArrowLeft, 180);
    arrow(Icon::ArrowDown, 270);
    icon(Icon::Gear, [&](Painter& p) {
        p.Fill([&](Vector2 q) {
            float d = Painter::Circle(q, C, 38);
            for (int k = 0; k < 8; ++k) {
                // One tooth is defined at the top and tested in eight turns of 45 degrees. It
                // starts at y 90, inside the body, which reaches 102, so no gap shows between
                // them.
                const Vector2 r = Rotate(q, C, -45.0f * k);
                d = std::min(d, Painter::RoundBox(r, {64, 104}, {11, 14}, 4));
            }
            // Cuts the hub after all teeth are joined. At the centre, max(-38, 17) gives 17, which
            // is outside.
            return std::max(d, -Painter::Circle(q, C, 17));
        }, W);
    });
    icon(Icon::Chat, [&](Painter& p) {
        p.Fill([&](Vector2 q) {
            const Vector2 tail[3] = {{30, 48}, {58, 48}, {22, 14}};
            float d = std::min(Painter::RoundBox(q, {64, 72}, {54, 38}, 22), Painter::Polygon(q, tail, 3) - 2);
            // The dots are cut from bubble and tail together, so they stay transparent and show
            // whatever lies behind the icon.
            for (float x : {38.0f, 64.0f, 90.0f}) d = std::max(d, -Painter::Circle(q, {x, 72}, 8));
            return d;
        }, W);
    });
    icon(Icon::Pause, [&](Painter& p) {
        p.Fill([&](Vector2 q) { return std::min(Painter::RoundBox(q, {44, 64}, {13, 44}, 6), Painter::RoundBox(q, {84, 64}, {13, 44}, 6)); }, W);
    });
    icon(Icon::Check, [&](Painter& p) {
        // Both strokes share the point (54, 36), and their round ends make a smooth corner there.
        p.Fill([&](Vector2 q) { return std::min(Painter::Segment(q, {26, 66}, {54, 36}, 12), Painter::Segment(q, {54, 36}, {104, 92}, 12)); }, W);
    });
    icon(Icon::Close, [&](Painter& p) {
        p.Fill([&](Vector2 q) { return std::min(Painter::Segment(q, {30, 30}, {98, 98}, 12), Painter::Segment(q, {30, 98}, {98, 30}, 12)); }, W);
    });
    icon(Icon::Star, [&](Painter& p) {
        // The darker star is larger, grown by 4 and set 2 pixels lower, so its rim shows more
        // below than above.
        p.Fill([&](Vector2 q) { return star(q, {64, 62}, 60, 27) - 4; }, Color(0.80f, 0.45f, 0.02f, 1));
        p.Fill([&](Vector2 q) { return star(q, {64, 64}, 54, 24); }, Color(1.0f, 0.84f, 0.15f, 1));
    });
    icon(Icon::Play, [&](Painter& p) {
        p.Fill([&](Vector2 q) {
            const Vector2 tri[3] = {{40, 24}, {40, 104}, {104, 64}};
            return Painter::Polygon(q, tri, 3) - 6;
        }, W);
    });
    icon(Icon::Camera, [&](Painter& p) {
        // A camera body with a lens cut through it and a viewfinder bump on top.
        p.Fill([&](Vector2 q) {
            float d = std::min(Painter::RoundBox(q, {64, 56}, {52, 34}, 12), Painter::RoundBox(q, {44, 94}, {16, 8}, 4));
            // The cut has radius 22 and the lens painted next has 13, which leaves a clear ring 9
            // pixels wide.
            return std::max(d, -Painter::Circle(q, {64, 56}, 22));
        }, W);
        p.Fill([&](Vector2 q) { return Painter::Circle(q, {64, 56}, 13); }, W);
    });
    icon(Icon::Grenade, [&](Painter& p) {
        const Color body{0.30f, 0.52f, 0.22f, 1}, dark{0.17f, 0.32f, 0.12f, 1}, metal{0.72f, 0.74f, 0.78f, 1};
        p.Fill([&](Vector2 q) { return Painter::Circle(q, {62, 50}, 40) - 4; }, outline);
        p.Fill([&](Vector2 q) { return Painter::Circle(q, {62, 50}, 40); }, body);
        // Both bands lie 12 pixels from the disc's centre, where it is about 38 pixels wide to
        // each side. The bands reach 36 plus a round end of 2.5, so they stop at the edge. Moving
        // them up or down means changing their length.
        for (float y : {38.0f, 62.0f})
            p.Fill([&](Vector2 q) { return Painter::Segment(q, {26, y}, {98, y}, 2.5f); }, dark);
        p.Fill([&](Vector2 q) { return Painter::RoundBox(q, {62, 94}, {14, 9}, 3) - 4; }, outline);
        p.Fill([&](Vector2 q) { return Painter::RoundBox(q, {62, 94}, {14, 9}, 3); }, metal);
        // The lever along the top and the ring of the pin.
        p.Fill([&](Vector2 q) { return Painter::Segment(q, {70, 100}, {98, 84}, 5); }, metal);
        p.Fill([&](Vector2 q) { return std::abs(Painter::Circle(q, {40, 108}, 11)) - 3; }, metal);
        p.Fill([&](Vector2 q) { return Painter::Segment(q, {38, 64}, {48, 74}, 5); }, Color(1, 1, 1, 0.55f));
    });
    icon(Icon::Scope, [&](Painter& p) {
        // Cross-hairs in a ring, with a gap at the middle.
        p.Fill([&](Vector2 q) {
            float d = std::abs(Painter::Circle(q, C, 44)) - 7;
            // The hairs end 14 pixels from the centre, less 5 for their round ends, and the dot
            // has radius 5, so 4 clear pixels remain.
            const float gap = 14;
            d = std::min(d, Painter::Segment(q, {64, 8}, {64, 64 - gap}, 5));
            d = std::min(d, Painter::Segment(q, {64, 64 + gap}, {64, 120}, 5));
            d = std::min(d, Painter::Segment(q, {8, 64}, {64 - gap, 64}, 5));
            d = std::min(d, Painter::Segment(q, {64 + gap, 64}, {120, 64}, 5));
            return std::min(d, Painter::Circle(q, C, 5));
        }, W);
    });
    // Called once, after the last sprite, because the painting wrote straight into the shared
    // pixels.
    shared.MarkDirty();
}

}  // namespace engine::ui
