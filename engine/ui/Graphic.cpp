/*
 * Builds the triangles for images, raw textures and text, and the shadow and outline copies laid
 * under them. The PopulateMesh methods append to a UIMesh in paint order: pictures and glyphs go
 * through AddQuad, while a radial fill writes its fan straight into the part PartFor hands out.
 * Text first runs Layout, which breaks lines and positions glyph quads, and the same Layout serves
 * the preferred-size queries. Effects rewrite a finished mesh, so they must run after
 * PopulateMesh. Rects have y running up while texture v runs down, and much of the arithmetic here
 * exists to keep those two straight.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

// Compares with the last part alone, so paint order survives: textures A, B, A give three parts,
// not two. The reference points into the parts vector, so don't hold it across another PartFor or
// AddQuad call, which may reallocate that vector.
UIMesh::Part& UIMesh::PartFor(const std::shared_ptr<const Texture>& texture) {
    if (parts.empty() || parts.back().texture != texture) parts.push_back({texture, {}, {}});
    return parts.back();
}

void UIMesh::AddQuad(const std::shared_ptr<const Texture>& texture, const Rect& r, const Rect& uv, Color c) {
    // Tests the rect but not the uv: callers may pass a negative uv height to flip the picture.
    // Sliced relies on this test to drop cells that have no area.
    if (r.width <= 0 || r.height <= 0) return;
    Part& p = PartFor(texture);
    // Indices count from the part's own first vertex, so a part can be copied or moved whole
    // without renumbering.
    const auto base = static_cast<uint32_t>(p.vertices.size());
    // Corners go bottom-left, top-left, top-right, bottom-right. The bottom edge takes uv.yMax
    // because v grows downwards.
    p.vertices.push_back({{r.xMin(), r.yMin()}, {uv.xMin(), uv.yMax()}, c});
    p.vertices.push_back({{r.xMin(), r.yMax()}, {uv.xMin(), uv.yMin()}, c});
    p.vertices.push_back({{r.xMax(), r.yMax()}, {uv.xMax(), uv.yMin()}, c});
    p.vertices.push_back({{r.xMax(), r.yMin()}, {uv.xMax(), uv.yMax()}, c});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) p.indices.push_back(base + i);
}

// ---- Graphic

void Graphic::Awake() { RectOf(gameObject()); }

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const { return GetComponentInParent<Canvas>(true); }

// ---- Image

void Image::PopulateMesh(UIMesh& mesh, const Rect& rectIn, float) {
    // A sprite takes precedence over the plain texture, for the uv and the aspect as well.
    std::shared_ptr<const Texture> tex = sprite ? sprite->texture : texture;
    Rect uv = sprite ? sprite->uv : Rect(0, 0, 1, 1);
    Rect rect = rectIn;
    if (preserveAspect && type != Type::Sliced) {
        // With neither sprite nor texture the picture counts as square.
        Vector2 s = sprite ? sprite->size : tex ? Vector2(static_cast<float>(tex->width()), static_cast<float>(tex->height())) : Vector2(1, 1);
        if (s.x > 0 && s.y > 0 && rect.width > 0 && rect.height > 0) {
            // Shrinks the longer side and centres the result. A square sprite in a 200x100 rect
            // has aspect 1 against 2, so the width becomes 100 and x moves by 50.
            const float aspect = s.x / s.y;
            if (rect.width / rect.height > aspect) {
                float w = rect.height * aspect;
                rect.x += (rect.width - w) * 0.5f;
                rect.width = w;
            } else {
                float h = rect.width / aspect;
                rect.y += (rect.height - h) * 0.5f;
                rect.height = h;
            }
        }
    }
    switch (type) {
        case Type::Simple: mesh.AddQuad(tex, rect, uv, color); break;
        case Type::Sliced:
            // Sliced dereferences the sprite, so this test must come first. Without a sprite or a
            // border the image is drawn as one stretched quad.
            if (sprite && (sprite->border.x > 0 || sprite->border.y > 0 || sprite->border.z > 0 || sprite->border.w > 0))
                Sliced(mesh, rect, tex, uv);
            else mesh.AddQuad(tex, rect, uv, color);
            break;
        case Type::Filled: Filled(mesh, rect, tex, uv); break;
    }
}

// Cuts the rect into a 3x3 grid: corners keep their border size, edges stretch one way and the
// centre both ways. Needs a non-null sprite.
void Image::Sliced(UIMesh& mesh, const Rect& r, const std::shared_ptr<const Texture>& tex, Rect uv) {
    const Vector4 b = sprite->border;  // l, b, r, t in sprite pixels
    // Zero or a negative multiplier counts as 1, which avoids a division by zero. A 12 pixel
    // border with a multiplier of 2 becomes 6 units.
    const float ppu = pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1;
    float l = b.x / ppu, bo = b.y / ppu, ri = b.z / ppu, t = b.w / ppu;
    // Borders larger than the rect shrink together so corners stay round.
    if (l + ri > r.width && l + ri > 0) { const float k = r.width / (l + ri); l *= k; ri *= k; }
    // Borders of 30 and 30 in a height of 40 give k = 2/3, so both become 20 and the middle row
    // vanishes.
    if (bo + t > r.height && bo + t > 0) { const float k = r.height / (bo + t); bo *= k; t *= k; }
    const float xs[4] = {r.xMin(), r.xMin() + l, r.xMax() - ri, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bo, r.yMax() - t, r.yMax()};
    const Vector2 sz = sprite->size;
    // Uses the raw border in sprite pixels, not the scaled l and ri: however small a corner is
    // drawn, it must still show the whole corner of the picture.
    const float us[4] = {uv.xMin(), uv.xMin() + uv.width * (b.x / sz.x), uv.xMax() - uv.width * (b.z / sz.x), uv.xMax()};
    // texture v runs down: the bottom row of the rect samples the bottom of the sprite (vMax)
    const float vs[4] = {uv.yMax(), uv.yMax() - uv.height * (b.y / sz.y), uv.yMin() + uv.height * (b.w / sz.y), uv.yMin()};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            if (x == 1 && y == 1 && !fillCenter) continue;
            // vs falls as y rises, so vs[y + 1] is the smaller value and goes in as the minimum.
            mesh.AddQuad(tex, Rect::MinMaxRect(xs[x], ys[y], xs[x + 1], ys[y + 1]),
                         Rect::MinMaxRect(us[x], vs[y + 1], us[x + 1], vs[y]), color);
        }
}

// Shows a fraction of the picture by cropping the rect and uv together, so the visible part isn't
// squeezed. Horizontal and vertical fills are one quad, radial ones a triangle fan.
void Image::Filled(UIMesh& mesh, const Rect& r, const std::shared_ptr<const Texture>& tex, Rect uv) {
    const float f = std::clamp(fillAmount, 0.0f, 1.0f);
    if (f <= 0) return;
    if (fillMethod == FillMethod::Horizontal) {
        Rect q = r, u = uv;
        q.width = r.width * f;
        u.width = uv.width * f;
        // Filling 0.25 of a 200 wide rect from the right gives a 50 wide quad moved 150 along,
        // with the last quarter of the uv.
        if (fillOrigin == Right) { q.x = r.xMax() - q.width; u.x = uv.xMax() - u.width; }
        mesh.AddQuad(tex, q, u, color);
        return;
    }
    if (fillMethod == FillMethod::Vertical) {
        Rect q = r, u = uv;
        q.height = r.height * f;
        u.height = uv.height * f;
        // From the top, u.y can stay as it is, since the smallest v is already the picture's top
        // row.
        if (fillOrigin == Top) q.y = r.yMax() - q.height;
        else u.y = uv.yMax() - u.height;  // bottom of the rect is the bottom of the picture
        mesh.AddQuad(tex, q, u, color);
        return;
    }
    // Radial: a fan from the centre to points on the rect's edge.
    const Vector2 c = r.center();
    // Degrees run counter-clockwise from the right, with y up, so the entries are bottom, right,
    // top, left. The clamp below keeps an out-of-range fillOrigin inside the table.
    const float startDeg[4] = {-90, 0, 90, 180};
    const float start = startDeg[std::clamp(fillOrigin, 0, 3)];
    const float dir = fillClockwise ? -1.0f : 1.0f;
    auto edgePoint = [&](float deg) {
        const float a = deg * Mathf::Deg2Rad();
        const float dx = std::cos(a), dy = std::sin(a);
        const float hx = r.width * 0.5f, hy = r.height * 0.5f;
        // Distances along the ray to the vertical and the horizontal edges; the nearer one is
        // where it leaves the rect. A ray parallel to an edge gets a huge value so the other wins.
        // In a 200x100 rect at 45 degrees, tx is about 141 and ty about 71, which gives the point
        // (50, 50) from the centre.
        const float tx = std::abs(dx) > 1e-6f ? hx / std::abs(dx) : 1e30f, ty = std::abs(dy) > 1e-6f ? hy / std::abs(dy) : 1e30f;
        const float t = std::min(tx, ty);
        return Vector2(c.x + dx * t, c.y + dy * t);
    };
    auto vert = [&](Vector2 p) {
        // Maps a position to its fraction of the rect, then to uv with v reversed, so the picture
        // stays put while the fan sweeps over it.
        const float nx = r.width > 0 ? (p.x - r.x) / r.width : 0, ny = r.height > 0 ? (p.y - r.y) / r.height : 0;
        return UIVertex{p, {uv.x + uv.width * nx, uv.yMax() - uv.height * ny}, color};
    };
    // Angles to visit: even steps plus the rect's corners, so the edge stays straight.
    std::vector<float> angles;
    const float sweep = 360.0f * f;
    // A full circle gets 48 steps of 7.5 degrees and a quarter gets 12 of the same size. Tiny
    // fills still get two.
    const int steps = std::max(2, static_cast<int>(std::ceil(48 * f)));
    for (int i = 0; i <= steps; ++i) angles.push_back(sweep * i / steps);
    const float cornerDeg = std::atan2(r.height, r.width) * Mathf::Rad2Deg();
    // Adding 720 keeps the fmod argument positive, since corner minus start stays within 450
    // either way. In a square filled clockwise from the bottom, the corner at 225 gives -315 + 720
    // = 405, so 45 degrees into the sweep.
    for (float corner : {cornerDeg, 180 - cornerDeg, 180 + cornerDeg, 360 - cornerDeg}) {
        // corner angle measured along the fill direction from the start
        float rel = std::fmod((corner - start) * dir + 720.0f, 360.0f);
        if (rel > 0 && rel < sweep) angles.push_back(rel);
    }
    // The fan joins neighbouring rim points, so the corners appended last must be sorted in among
    // the steps.
    std::sort(angles.begin(), angles.end());
    UIMesh::Part& p = mesh.PartFor(tex);
    const auto centre = static_cast<uint32_t>(p.vertices.size());
    p.vertices.push_back(vert(c));
    for (float a : angles) p.vertices.push_back(vert(edgePoint(start + dir * a)));
    // Rim vertices sit at centre + 1 to centre + angles.size(), which makes one triangle fewer
    // than there are angles.
    for (uint32_t i = 1; i + 1 < angles.size() + 1; ++i) {
        p.indices.push_back(centre);
        p.indices.push_back(centre + i);
        p.indices.push_back(centre + i + 1);
    }
}

// ---- RawImage

void RawImage::PopulateMesh(UIMesh& mesh, const Rect& rect, float) {
    Rect uv = uvRect;
    // uvRect runs up the picture. A render texture's rows run bottom-up in memory, a loaded
    // picture's top-down; AddQuad samples uv.yMax at the bottom edge, so a render texture gets a
    // flipped (negative height) rect.
    if (texture && texture->isRenderTarget()) uv = Rect(uv.x, uv.yMax(), uv.width, -uv.height);
    else uv = Rect(uv.x, 1 - uv.yMax(), uv.width, uv.height);
    // For a loaded picture, a uvRect of (0, 0, 1, 0.25) became y 0.75 with height 0.25, the bottom
    // quarter of the image.
    mesh.AddQuad(texture, rect, uv, color);
}

// ---- Text

namespace {
// One decoded character with its run's style. Flattening the runs lets line breaking work on plain
// indices across style changes.
struct Glyphed {
    uint32_t cp;
    bool bold;
    Color color;
};
bool IsBreak(uint32_t cp) { return cp == ' ' || cp == '\t'; }
}  // namespace

// Flattens the runs to glyphs, splits them into index ranges, measures those, then places quads
// from the top line down. With measureOnly it stops before placement and ignores truncation.
// Without a font or text the result is empty, with zero size.
TextLayout Text::Layout(const Rect& rect, float pixelScale, bool measureOnly) {
    TextLayout out;
    FontLibrary& lib = FontLibrary::Of(context());
    Font* regular = font ? font : lib.regular();
    if (!regular || text.empty()) return out;
    Font* boldFont = font ? font : lib.bold();
    const float scale = pixelScale > 0 ? pixelScale : 1;
    // Glyphs are measured at screen size and converted back: size 24 at scale 2 is measured at 48
    // and multiplied by 0.5.
    const float px = fontSize * scale;      // raster size
    const float toUnits = 1.0f / scale;
    Color base = color;
    // The graphic's alpha is multiplied in when quads are emitted. Leaving it here too would apply
    // it twice, turning 0.5 into 0.25.
    base.a = 1;
    std::vector<TextRun> runs = supportRichText ? ParseRichText(text, base, fontStyle == FontStyle::Bold)
                                                : std::vector<TextRun>{{text, fontStyle == FontStyle::Bold, base}};
    std::vector<Glyphed> glyphs;
    for (const TextRun& r : runs)
        for (uint32_t cp : DecodeUtf8(r.text)) glyphs.push_back({cp, r.bold, r.color});

    auto fontFor = [&](bool bold) { return bold ? boldFont : regular; };
    auto advance = [&](size_t i) {
        Font* f = fontFor(glyphs[i].bold);
        float a = f->Advance(glyphs[i].cp, px);
        // Kerning is skipped where the weight changes, since the two glyphs may come from
        // different faces.
        if (i + 1 < glyphs.size() && glyphs[i + 1].bold == glyphs[i].bold) a += f->Kerning(glyphs[i].cp, glyphs[i + 1].cp, px);
        return a * toUnits;
    };
    // Break into lines.
    const bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap && rect.width > 0;
    std::vector<std::pair<size_t, size_t>> lines;  // [begin, end)
    size_t lineStart = 0;
    float x = 0;
    size_t lastBreak = SIZE_MAX;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i].cp == '\n') {
            lines.push_back({lineStart, i});
            lineStart = i + 1;
            x = 0;
            lastBreak = SIZE_MAX;
            continue;
        }
        const float a = advance(i);
        // The 0.01 absorbs rounding, so text given exactly its measured width doesn't wrap.
        // Requiring i > lineStart leaves at least one glyph on a line, however narrow the rect.
        // Spaces and tabs may hang over the edge.
        if (wrap && x + a > rect.width + 0.01f && i > lineStart && !IsBreak(glyphs[i].cp)) {
            // Break at the last space and drop it, or split the word if there is none. With
            // advances of 10 and a width of 45, "aa bb" overflows at the second b: the first line
            // is "aa" and the next starts at the first b.
            if (lastBreak != SIZE_MAX && lastBreak > lineStart) {
                lines.push_back({lineStart, lastBreak});
                lineStart = lastBreak + 1;
            } else {
                lines.push_back({lineStart, i});
                lineStart = i;
            }
            lastBreak = SIZE_MAX;
            x = 0;
            // Remeasures the glyphs carried over to the new line; the current one is added below.
            for (size_t k = lineStart; k < i; ++k) x += advance(k);
        }
        if (IsBreak(glyphs[i].cp)) lastBreak = i;
        x += a;
    }
    // Runs even for an empty range, so text ending in a newline gets a blank last line that counts
    // towards the height.
    lines.push_back({lineStart, glyphs.size()});

    const float lineH = regular->lineHeight(static_cast<float>(Font::PixelSize(px))) * toUnits * lineSpacing;
    const float ascent = regular->ascent(static_cast<float>(Font::PixelSize(px))) * toUnits;
    const float descent = -regular->descent(static_cast<float>(Font::PixelSize(px))) * toUnits;
    size_t lineCount = lines.size();
    if (verticalOverflow == VerticalWrapMode::Truncate && rect.height > 0 && !measureOnly) {
        // The first line needs ascent + descent and later ones lineH. With height 70, ascent 20,
        // descent 5 and lineH 30 this gives floor(2.5) = 2 lines. At least one is kept, and the
        // small addend guards an exact fit against rounding.
        const size_t fit = static_cast<size_t>(std::max(1.0f, std::floor((rect.height - ascent - descent) / lineH + 1.0f + 1e-3f)));
        lineCount = std::min(lineCount, fit);
    }
    // Lines and height describe the whole text, including lines that truncation leaves undrawn.
    out.lines = static_cast<int>(lines.size());
    out.height = lines.empty() ? 0 : ascent + descent + lineH * static_cast<float>(lines.size() - 1);
    for (auto [b, e] : lines) {
        // Trailing spaces do not count for alignment.
        while (e > b && IsBreak(glyphs[e - 1].cp)) --e;
        float w = 0;
        for (size_t i = b; i < e; ++i) w += advance(i);
        out.lineWidths.push_back(w);
        out.width = std::max(out.width, w);
    }
    if (measureOnly) return out;

    const int a = static_cast<int>(alignment);
    // TextAnchor is declared row by row: MiddleRight is 5, giving column 2 and row 1.
    const int col = a % 3, row = a / 3;
    const float blockH = lineCount ? ascent + descent + lineH * static_cast<float>(lineCount - 1) : 0;
    float top = rect.yMax();
    if (row == 1) top = rect.center().y + blockH * 0.5f;
    else if (row == 2) top = rect.yMin() + blockH;
    for (size_t li = 0; li < lineCount; ++li) {
        auto [b, e] = lines[li];
        const float lw = out.lineWidths[li];
        float pen = rect.xMin();
        if (col == 1) pen = rect.center().x - lw * 0.5f;
        else if (col == 2) pen = rect.xMax() - lw;
        // Snap the baseline to whole pixels so glyphs stay crisp.
        const float baseline = std::round((top - ascent - lineH * static_cast<float>(li)) * scale) / scale;
        pen = std::round(pen * scale) / scale;
        for (size_t i = b; i < e; ++i) {
            Font* f = fontFor(glyphs[i].bold);
            const GlyphInfo& g = f->Glyph(glyphs[i].cp, px);
            if (!g.empty) {
                Rect q(pen + g.x0 * toUnits, baseline + g.y0 * toUnits, g.width * toUnits, g.height * toUnits);
                // Rounds the quad but not the running pen, so rounding errors don't add up along
                // the line.
                q.x = std::round(q.x * scale) / scale;
                Color c = glyphs[i].color;
                c.a *= color.a;
                out.quads.push_back({q, g.uv, c, f});
            }
            pen += advance(i);
        }
    }
    return out;
}

// Switches the overflow mode for the measurement and puts it back, which is why this can't be
// const. Newlines still split the text, so the result is the widest line, rounded up.
float Text::preferredWidth() {
    TextLayout l;
    const auto keep = horizontalOverflow;
    horizontalOverflow = HorizontalWrapMode::Overflow;
    l = Layout(Rect(0, 0, 0, 0), 1, true);
    horizontalOverflow = keep;
    return std::ceil(l.width);
}

// A negative width means the current rect's width. A width of 0 turns wrapping off, leaving the
// newlines as the sole line breaks.
float Text::preferredHeight(float width) {
    RectTransform* rt = rectTransform();
    if (width < 0) width = rt ? rt->rect().width : 0;
    return std::ceil(Layout(Rect(0, 0, width, 0), 1, true).height);
}

void Text::PopulateMesh(UIMesh& mesh, const Rect& rect, float pixelScale) {
    TextLayout l = Layout(rect, pixelScale);
    for (const auto& q : l.quads) mesh.AddQuad(q.font->atlas(), q.rect, q.uv, q.color);
}

// ---- effects

void Shadow::Modify(UIMesh& mesh) const {
    std::vector<UIMesh::Part> out;
    for (const auto& p : mesh.parts) {
        UIMesh::Part s = p;
        for (UIVertex& v : s.vertices) {
            v.position = v.position + effectDistance;
            // Multiplying the alphas fades the shadow with its graphic: 0.5 on a vertex at 0.5
            // gives 0.25.
            v.color = Color(effectColor.r, effectColor.g, effectColor.b, effectColor.a * v.color.a);
        }
        out.push_back(std::move(s));
    }
    for (auto& p : mesh.parts) out.push_back(std::move(p));
    mesh.parts = std::move(out);
}

// Makes four copies, one per diagonal, then appends the originals: a mesh of 2 parts ends up with
// 10. The originals can be moved only after the last copy is taken.
void Outline::Modify(UIMesh& mesh) const {
    std::vector<UIMesh::Part> out;
    const Vector2 d = effectDistance;
    for (Vector2 off : {Vector2(d.x, d.y), Vector2(-d.x, d.y), Vector2(d.x, -d.y), Vector2(-d.x, -d.y)})
        for (const auto& p : mesh.parts) {
            UIMesh::Part s = p;
            for (UIVertex& v : s.vertices) {
                v.position = v.position + off;
                v.color = Color(effectColor.r, effectColor.g, effectColor.b, effectColor.a * v.color.a);
            }
            out.push_back(std::move(s));
        }
    for (auto& p : mesh.parts) out.push_back(std::move(p));
    mesh.parts = std::move(out);
}

}  // namespace engine::ui
