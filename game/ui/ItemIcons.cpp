/*
 * Draws a small picture of a template's meshes on the processor and keeps the resulting texture
 * under the template's name. A request builds the object switched off, gathers its visible
 * triangles in view space, destroys the object and only then rasterises the triangles with a depth
 * buffer, a dark rim and a downscale. The triangles are plain copies, so the picture needs nothing
 * of the object once it is gone. An empty image means that nothing could be drawn, and the cache
 * remembers that as a null texture.
 */
#include "game/ui/ItemIcons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "engine/render/Texture.h"

namespace game {

namespace {

using engine::Color;
using engine::Vector3;

constexpr float kYaw = 0.55f;     // radians: the object turned so its right side shows too
constexpr float kPitch = 0.42f;   // radians: seen a little from above
constexpr int kSupersample = 2;   // drawn twice as large, then averaged down: smooth edges
constexpr float kFill = 0.86f;    // the object's larger side over the picture's

// One cache per context, keyed by template name. A null entry is a real entry: drawing was tried
// and gave nothing.
struct IconCache {
    std::unordered_map<std::string, std::shared_ptr<engine::Texture>> icons;
};

// Object space to the view: x right, y up, z towards the eye.
Vector3 ToView(Vector3 p) {
    // Yaw about y comes first, then pitch about x. The point (0, 1, 0) ends near (0, 0.91, 0.41):
    // the top leans towards the eye, which brings the upper faces into the picture.
    const float cy = std::cos(kYaw), sy = std::sin(kYaw);
    const Vector3 a{p.x * cy + p.z * sy, p.y, -p.x * sy + p.z * cy};
    const float cp = std::cos(kPitch), sp = std::sin(kPitch);
    return {a.x, a.y * cp - a.z * sp, a.y * sp + a.z * cp};
}

// One flat colour for the whole face; lighting is added later, in Rasterise.
struct Triangle {
    std::array<Vector3, 3> v;  // view space
    Color color;
};

// Whether the renderer's object and every parent up to (not including) the root is switched on:
// parts a template keeps hidden (a wreck, a flame) stay out of the picture.
bool ShownUnder(const engine::Component& c, const engine::GameObject& root) {
    // The root itself must not be tested: DrawItemIcon has switched it off, so testing it would
    // hide all the parts.
    for (const engine::Transform* t = &c.transform(); t && t != &root.transform(); t = t->parent())
        if (!t->gameObject().activeSelf()) return false;
    return true;
}

// Turns the object's visible meshes into coloured triangles that no longer refer to the object.
// Texture images are not sampled; the colour comes from the material and the vertices.
std::vector<Triangle> Collect(engine::GameObject& root) {
    std::vector<Triangle> out;
    // Positions are taken relative to the root, so where the object was placed does not change its
    // picture.
    const engine::Matrix4x4 toRoot = root.transform().worldToLocalMatrix();
    // The true asks for inactive children as well; under a switched-off root the search would
    // otherwise find nothing.
    for (engine::MeshRenderer* r : root.GetComponentsInChildren<engine::MeshRenderer>(true)) {
        if (!r->enabled() || !r->mesh || !ShownUnder(*r, root)) continue;
        const engine::Material* m = r->sharedMaterial.get();
        const Color base = m ? m->color : Color::white();
        // Nearly invisible materials are dropped. Anything above this limit is drawn fully opaque.
        if (base.a < 0.05f) continue;
        const Color glow = m ? m->emission : Color::black();
        const engine::Matrix4x4 model = toRoot * r->transform().localToWorldMatrix();
        const auto& verts = r->mesh->vertices();
        const auto& idx = r->mesh->indices();
        // One or two indices left over at the end are ignored: 7 indices give 2 triangles.
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            if (idx[i] >= verts.size() || idx[i + 1] >= verts.size() || idx[i + 2] >= verts.size()) continue;
            Triangle t;
            float vr = 0, vg = 0, vb = 0;
            for (int k = 0; k < 3; ++k) {
                const engine::Vertex& v = verts[idx[i + k]];
                t.v[k] = ToView(model.MultiplyPoint3x4(v.position));
                // 765 is 3 × 255, so this averages the three vertices and scales to 0..1 in one
                // step: three full channels of 255 add up to 1.
                vr += v.color.r / 765.0f, vg += v.color.g / 765.0f, vb += v.color.b / 765.0f;
            }
            // The glow is added after the multiplication, so a black but glowing material still
            // shows; the sum is capped at 1.
            t.color = Color(std::min(1.0f, base.r * vr + glow.r), std::min(1.0f, base.g * vg + glow.g),
                            std::min(1.0f, base.b * vb + glow.b), 1);
            out.push_back(t);
        }
    }
    return out;
}

engine::Image Rasterise(const std::vector<Triangle>& tris, int size) {
    float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
    for (const Triangle& t : tris)
        for (const Vector3& v : t.v) {
            // A single NaN or infinite vertex would spoil the fit of the whole object, so it takes
            // no part in the bounds.
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
    const float extent = std::max(maxX - minX, maxY - minY);
    // The comparison is negated so that NaN fails too. Without triangles the bounds stay reversed
    // and the extent is negative, which also ends here.
    if (!(extent > 1e-5f) || !std::isfinite(extent)) return {};

    const int big = size * kSupersample;
    // At size 96 the working picture is 192 wide and the object's larger side takes about 165 of
    // it, which leaves room for the rim.
    const float scale = kFill * static_cast<float>(big) / extent;
    const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
    // A larger z is nearer to the eye, so each pixel starts at the farthest possible depth.
    std::vector<float> depth(static_cast<size_t>(big) * big, -std::numeric_limits<float>::max());
    std::vector<Color> colour(static_cast<size_t>(big) * big, Color(0, 0, 0, 0));
    const Vector3 light = Vector3{-0.45f, 0.75f, 0.5f}.normalized();

    for (const Triangle& t : tris) {
        std::array<float, 3> x{}, y{};
        for (int k = 0; k < 3; ++k) {
            x[k] = (t.v[k].x - cx) * scale + big * 0.5f;
            // View y grows upwards while picture rows grow downwards, hence the flip.
            y[k] = big * 0.5f - (t.v[k].y - cy) * scale;
        }
        // Twice the signed area. Dividing the weights by it cancels the sign, so both windings
        // pass the inside test below.
        const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::fabs(area) < 1e-6f || !std::isfinite(area)) continue;
        // The side that faces the eye is the one seen, whichever way the triangle winds.
        Vector3 n = Vector3::Cross(t.v[1] - t.v[0], t.v[2] - t.v[0]).normalized();
        if (n.z < 0) n = n * -1.0f;
        const float lit = 0.42f + 0.58f * std::max(0.0f, Vector3::Dot(n, light));
        const Color shade(t.color.r * lit, t.color.g * lit, t.color.b * lit, 1);
        // The pixel box is cut to the picture, so the index computed from it stays inside both
        // buffers.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}))));
        const int x1 = std::min(big - 1, static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}))));
        const int y1 = std::min(big - 1, static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                const float sx = px + 0.5f, sy = py + 0.5f;
                float w0 = ((x[1] - sx) * (y[2] - sy) - (x[2] - sx) * (y[1] - sy)) / area;
                float w1 = ((x[2] - sx) * (y[0] - sy) - (x[0] - sx) * (y[2] - sy)) / area;
                float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const float z = w0 * t.v[0].z + w1 * t.v[1].z + w2 * t.v[2].z;
                const size_t at = static_cast<size_t>(py) * big + px;
                // At equal depth the triangle drawn first keeps the pixel.
                if (z <= depth[at]) continue;
                depth[at] = z;
                colour[at] = shade;
            }
    }

    // A dark rim around the object, so a pale object reads on a pale button.
    std::vector<Color> rimmed = colour;
    // 4 pixels here, which become 2 in the finished picture.
    const int rim = kSupersample * 2;
    for (int py = 0; py < big; ++py)
        for (int px = 0; px < big; ++px) {
            // The test reads colour and the result goes to rimmed; with one buffer the rim would
            // keep growing from its own pixels.
            if (colour[static_cast<size_t>(py) * big + px].a > 0) continue;
            bool near = false;
            for (int dy = -rim; dy <= rim && !near; ++dy)
                for (int dx = -rim; dx <= rim && !near; ++dx) {
                    const int qx = px + dx, qy = py + dy;
                    if (qx < 0 || qy < 0 || qx >= big || qy >= big || dx * dx + dy * dy > rim * rim) continue;
                    near = colour[static_cast<size_t>(qy) * big + qx].a > 0;
                }
            if (near) rimmed[static_cast<size_t>(py) * big + px] = Color(0.08f, 0.08f, 0.11f, 1);
        }

    engine::Image out(size, size, {0, 0, 0, 0});
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSupersample; ++sy)
                for (int sx = 0; sx < kSupersample; ++sx) {
                    const Color& c = rimmed[static_cast<size_t>(py * kSupersample + sy) * big + px * kSupersample + sx];
                    // Weighting by alpha keeps empty samples from darkening the edge: with 2 of 4
                    // samples pure red, r / a stays 1 and the alpha becomes 0.5.
                    r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
                }
            if (a <= 0) continue;
            const float n = static_cast<float>(kSupersample * kSupersample);
            out.Set(px, py, engine::Color32(Color(r / a, g / a, b / a, a / n)));
        }
    return out;
}

}  // namespace

engine::Image DrawItemIcon(engine::Context& ctx, std::string_view templateName, int size) {
    if (size <= 0 || !ctx.HasTemplate(templateName)) return {};
    engine::GameObject* root = nullptr;
    {
        // Built switched off: none of its parts wakes (no view, no body, no brain), it only lends
        // its shapes.
        engine::Context::BuildScope scope(ctx);
        root = ctx.Instantiate(templateName);
        // Must happen before the build scope closes at the end of this block.
        if (root) root->SetActive(false);
    }
    if (!root) return {};
    const std::vector<Triangle> tris = Collect(*root);
    // Collect has already copied what the picture needs.
    ctx.Destroy(root);
    return Rasterise(tris, size);
}

std::shared_ptr<engine::Texture> ItemIcon(engine::Context& ctx, std::string_view templateName) {
    IconCache& cache = ctx.Static<IconCache>();
    const std::string key(templateName);
    // The test is for the key, not for a non-null texture, so a stored failure is returned as
    // well.
    if (auto it = cache.icons.find(key); it != cache.icons.end()) return it->second;
    engine::Image picture = DrawItemIcon(ctx, templateName);
    std::shared_ptr<engine::Texture> tex = picture.empty() ? nullptr : std::make_shared<engine::Texture>(std::move(picture));
    if (tex) tex->wrap = engine::TextureWrap::Clamp;
    // Failures are stored too; otherwise such a template would be built and destroyed again on
    // each request.
    cache.icons.emplace(key, tex);
    return tex;
}

}  // namespace game
