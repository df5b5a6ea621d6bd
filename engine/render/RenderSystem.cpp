/*
 * Turns the enabled render components of one Context into draw work for a backend, each time
 * onRender fires or RenderFrame is called directly. RenderFrame orders the cameras and has
 * BuildView fill one ViewPacket per camera, which goes to the backend between BeginFrame and
 * EndFrame; the UI list follows the last view. BuildView culls and batches meshes, fits the shadow
 * box, and turns particles and lines into camera-facing geometry through the helpers below.
 * Packets hold plain pointers to meshes, materials and the target texture, so those must stay
 * alive until the view has been drawn. The frame figures add up in stats_ along the way.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/platform/GLContext.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/UIDrawList.h"

namespace engine {
namespace {

using Kind = RenderComponent::Kind;

bool Visible(const RenderComponent& c, LayerMask mask) {
    return c.isActiveAndEnabled() && mask.Contains(c.gameObject().layer());
}

// The light-space box that holds the camera's view out to shadowDistance; snapped to whole
// shadow-map texels so shadows do not crawl as the camera moves.
Matrix4x4 FitShadow(const Camera& cam, const Light& light, int mapSize) {
    const Transform& t = cam.transform();
    Vector3 fwd = t.forward(), right = t.right(), up = t.up(), eye = t.position();
    float nearD = cam.nearClipPlane, farD = Mathf::Min(cam.farClipPlane, light.shadowDistance);
    // An orthographic view does not widen with distance: its half height comes from
    // orthographicSize below, so the tangent is unused there.
    float tanY = cam.orthographic ? 0 : std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad());
    float a = cam.aspect();
    Vector3 corners[8];
    int k = 0;
    for (float d : {nearD, farD}) {
        float hy = cam.orthographic ? cam.orthographicSize : d * tanY, hx = hy * a;
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) corners[k++] = eye + fwd * d + right * (sx * hx) + up * (sy * hy);
    }
    // A sphere around the view slice, not a tight box, sets the size: its radius stays the same
    // when the camera turns or moves, so the texel size does too, and the snapping below depends
    // on that.
    Vector3 centre = eye + fwd * ((nearD + farD) * 0.5f);
    float radius = 0;
    for (auto& c : corners) radius = Mathf::Max(radius, Vector3::Distance(c, centre));
    // Rounding up to a whole unit hides tiny float differences from frame to frame, which would
    // otherwise change the texel size.
    radius = std::ceil(radius);

    Vector3 dir = light.transform().forward();
    // The inverse rotation brings the light's forward onto +Z and the scale flips it to -Z, the
    // viewing direction Ortho expects. Depth along the light is therefore -z, which is why the
    // planes below use -lc.z.
    Matrix4x4 rot = Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::Rotate(Quaternion::LookRotation(dir)).inverse();
    Vector3 lc = rot.MultiplyPoint3x4(centre);
    // World units per shadow texel: a radius of 32 on a 1024 map gives 64 / 1024 = 0.0625. The
    // centre then moves only in such steps, so a still edge keeps falling on the same texels.
    float texel = 2 * radius / static_cast<float>(mapSize);
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    // Casters up to 80 units behind the view (tall towers, hills) still throw their shadows in.
    const float behind = 80;
    // Only the near plane is pulled back by the extra distance. The sides stay at the radius, so
    // no shadow resolution is lost across the map.
    Matrix4x4 proj = Matrix4x4::Ortho(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius,
                                      -lc.z - radius - behind, -lc.z + radius);
    return proj * rot;
}

// Builds one draw for the whole system, a quad of four vertices and six indices per particle,
// spanned by the camera's right and up. The order entry pairs the draw's distance with its index
// in out, so it has to be added before the draw itself is pushed.
void AddParticles(const ParticleSystem& ps, const Camera& cam, std::vector<DynamicDraw>& out, Vector3 eye,
                  std::vector<std::pair<float, size_t>>& order) {
    if (ps.particles().empty()) return;
    Vector3 right = cam.transform().right(), up = cam.transform().up();
    DynamicDraw d;
    // Anything but Additive is drawn as Transparent, even if the field was set to Opaque.
    d.blend = ps.blend == BlendMode::Additive ? BlendMode::Additive : BlendMode::Transparent;
    d.roundSprite = true;
    d.vertices.reserve(ps.particles().size() * 4);
    d.indices.reserve(ps.particles().size() * 6);
    bool local = ps.simulationSpace == SimulationSpace::Local;
    const Transform& t = ps.transform();
    Matrix4x4 m = t.localToWorldMatrix();
    Vector3 sum{};
    for (const Particle& p : ps.particles()) {
        // EmitOne keeps lifetime at 0.01 or more, so this division has no zero case for the
        // particles it makes.
        float life = Mathf::Clamp01(p.age / p.lifetime);
        Color c = Color::Lerp(ps.startColor, ps.endColor, life);
        // Half the edge length, since the corners go out both ways from the centre: size 0.3 with
        // endSizeScale 2 at half its life gives 0.3 * 1.5 * 0.5 = 0.225.
        float size = p.size * Mathf::Lerp(1.0f, ps.endSizeScale, life) * 0.5f;
        Vector3 w = local ? m.MultiplyPoint3x4(p.position) : p.position;
        sum += w;
        Color32 c32(c);
        uint32_t base = static_cast<uint32_t>(d.vertices.size());
        Vector3 n = (eye - w).normalized();
        d.vertices.push_back({w - right * size - up * size, n, {0, 0}, c32});
        d.vertices.push_back({w - right * size + up * size, n, {0, 1}, c32});
        d.vertices.push_back({w + right * size + up * size, n, {1, 1}, c32});
        d.vertices.push_back({w + right * size - up * size, n, {1, 0}, c32});
        d.indices.insert(d.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // The whole system sorts by the average of its particle positions; particles inside it keep
    // their list order. The early return for an empty system also keeps this from dividing by
    // zero.
    Vector3 centre = sum / static_cast<float>(ps.particles().size());
    order.push_back({Vector3::Distance(centre, eye), out.size()});
    out.push_back(std::move(d));
}

// Builds a ribbon that faces the eye: each point gives two vertices, pushed apart across both the
// line and the view ray. Colour and width follow the length travelled, not the point number, so
// uneven spacing does not distort them. Fewer than two points draw nothing.
void AddLine(const LineRenderer& line, std::vector<DynamicDraw>& out, Vector3 eye, std::vector<std::pair<float, size_t>>& order) {
    const size_t n = line.positions.size();
    if (n < 2) return;
    Matrix4x4 m = line.transform().localToWorldMatrix();
    std::vector<Vector3> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = line.useWorldSpace ? line.positions[i] : m.MultiplyPoint3x4(line.positions[i]);
    std::vector<float> along(n, 0);
    for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + Vector3::Distance(p[i - 1], p[i]);
    // When all points coincide the length is 0; dividing by 1 instead leaves every fraction at 0.
    // Points at 0, 1 and 4 units along give 0, 0.25 and 1.
    float total = along.back() > 0 ? along.back() : 1;
    DynamicDraw d;
    d.blend = line.blend;
    for (size_t i = 0; i < n; ++i) {
        // The direction runs from the previous point to the next, which smooths the corners; at
        // either end the point itself stands in for the missing neighbour.
        Vector3 tangent = (p[std::min(i + 1, n - 1)] - p[i > 0 ? i - 1 : 0]).normalized();
        Vector3 side = Vector3::Cross(tangent, (eye - p[i]).normalized()).normalized();
        // The cross product vanishes when the line points straight at the eye or neighbouring
        // points coincide; a fixed side keeps the ribbon from collapsing to zero width there.
        if (side.sqrMagnitude() == 0) side = Vector3::up();
        float f = along[i] / total;
        float half = Mathf::Lerp(line.startWidth, line.endWidth, f) * 0.5f;
        Color32 c(Color::Lerp(line.startColor, line.endColor, f));
        Vector3 nrm = (eye - p[i]).normalized();
        d.vertices.push_back({p[i] - side * half, nrm, {f, 0}, c});
        d.vertices.push_back({p[i] + side * half, nrm, {f, 1}, c});
        if (i + 1 < n) {
            uint32_t b = static_cast<uint32_t>(i * 2);
            // Point i owns vertices 2i and 2i + 1, so the segment from point 1 to point 2 uses
            // triangles 2-3-5 and 2-5-4.
            d.indices.insert(d.indices.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
        }
    }
    order.push_back({Vector3::Distance(p[n / 2], eye), out.size()});
    out.push_back(std::move(d));
}

}  // namespace

RenderSystem::RenderSystem(Context& context, std::unique_ptr<RenderBackend> backend, GLContext* glContext)
    : context_(context), backend_(backend ? std::move(backend) : CreateNullBackend()), gl_(glContext) {
    // The handler captures this, so the object must stay at its address while subscribed; copying
    // is deleted and the destructor unsubscribes.
    token_ = context_.onRender.Subscribe([this] { RenderFrame(); });
}

RenderSystem::~RenderSystem() { context_.onRender.Unsubscribe(token_); }

void RenderSystem::SetScreenSize(int width, int height) {
    Screen& s = Screen::Of(context_);
    // At least one pixel each way, so a minimised or zero-height window cannot leave a zero for a
    // later aspect division.
    s.width = std::clamp(width, 1, 16384);
    s.height = std::clamp(height, 1, 16384);
}

void RenderSystem::RenderFrame() {
    if (gl_ && gl_->hasDefaultFramebuffer() && gl_->drawableWidth() > 0)
        SetScreenSize(gl_->drawableWidth(), gl_->drawableHeight());
    Screen& screen = Screen::Of(context_);
    stats_ = {};
    std::vector<Camera*> cameras;
    for (RenderComponent* c : RenderWorld::Of(context_).Of(Kind::Camera))
        if (c->isActiveAndEnabled()) cameras.push_back(static_cast<Camera*>(c));
    // Cameras drawing into textures go first, so a screen camera can show their pictures.
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) {
        // Target cameras come first whatever their depth: one with a texture and depth 5 draws
        // before a screen camera of depth 0. Equal depths keep the RenderWorld list order, hence
        // the stable sort.
        if ((a->targetTexture != nullptr) != (b->targetTexture != nullptr)) return a->targetTexture != nullptr;
        return a->depth < b->depth;
    });
    backend_->BeginFrame(screen.width, screen.height);
    for (Camera* cam : cameras) {
        ViewPacket view = BuildView(*cam, stats_);
        if (view.width <= 0 || view.height <= 0) continue;
        backend_->DrawView(view);
        ++stats_.views;
    }
    // The UI overlay goes over every camera's picture.
    if (UIOverlay* ui = context_.FindStatic<UIOverlay>(); ui && !ui->collect.empty()) {
        // The list outlives the frame, so it is emptied before the subscribers of collect fill it
        // again; otherwise old commands would pile up.
        ui->list.Clear();
        ui->collect.Raise(ui->list);
        if (!ui->list.empty()) {
            backend_->DrawUI(ui->list);
            for (const UIDrawCommand& c : ui->list.commands) {
                if (c.indexCount == 0) continue;
                ++stats_.uiDrawCalls;
                ++stats_.drawCalls;
                stats_.triangles += static_cast<int>(c.indexCount / 3);
            }
        }
    }
    backend_->EndFrame();
    if (gl_) gl_->Present();
}

// Adds to stats without resetting it, so RenderFrame can sum over all cameras. A caller wanting
// one camera's figures passes a fresh FrameStats. The views count is left to the caller.
ViewPacket RenderSystem::BuildView(const Camera& cam, FrameStats& stats) const {
    RenderWorld& world = RenderWorld::Of(context_);
    ViewPacket v;
    v.view = cam.worldToCameraMatrix();
    v.projection = cam.projectionMatrix();
    v.viewProjection = v.projection * v.view;
    v.eye = cam.transform().position();
    v.forward = cam.transform().forward();
    Rect r = cam.pixelRect();
    v.x = static_cast<int>(std::lround(r.x));
    v.y = static_cast<int>(std::lround(r.y));
    // Both edges are rounded and the width is their difference, so adjoining viewports leave no
    // gap or overlap. Halves of 1281 pixels meet at 640.5, which rounds to 641 for both: widths
    // 641 and 640.
    v.width = static_cast<int>(std::lround(r.xMax())) - v.x;
    v.height = static_cast<int>(std::lround(r.yMax())) - v.y;
    v.target = cam.targetTexture.get();
    v.clear = cam.clearFlags;
    v.background = cam.backgroundColor;
    v.lighting.settings = RenderSettings::Of(context_);

    const Light* light = nullptr;
    // One light per view: the first enabled one in registration order. With none, the packet keeps
    // its default lighting values and the shadow pass is skipped.
    for (RenderComponent* c : world.Of(Kind::Light))
        if (c->isActiveAndEnabled()) {
            light = static_cast<const Light*>(c);
            break;
        }
    if (light) {
        v.lighting.direction = light->transform().forward();
        v.lighting.color = light->color;
        v.lighting.intensity = light->intensity;
        v.lighting.shadowStrength = Mathf::Clamp01(light->shadowStrength);
    }
    const LayerMask mask = cam.cullingMask;
    Frustum frustum = Frustum::FromMatrix(v.viewProjection);

    // ---- meshes: cull, then one batch per (mesh, material, shadow flag) for opaque ones.
    struct Key {
        const Mesh* mesh;
        const Material* material;
        // A batch carries a single flag for all its instances, so renderers that differ only in
        // receiveShadows need separate batches.
        bool receive;
        bool operator==(const Key& o) const { return mesh == o.mesh && material == o.material && receive == o.receive; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.mesh) * 31 ^ std::hash<const void*>()(k.material) ^ (k.receive ? 7 : 0);
        }
    };
    std::unordered_map<Key, size_t, KeyHash> opaqueIndex;
    std::vector<float> opaqueDist;
    std::vector<std::pair<float, DrawBatch>> transparent;
    for (RenderComponent* c : world.Of(Kind::Mesh)) {
        auto* mr = static_cast<MeshRenderer*>(c);
        // Renderers with nothing to draw are passed over without counting as culled.
        if (!mr->mesh || !mr->sharedMaterial || mr->mesh->indices().empty()) continue;
        if (!Visible(*mr, mask)) {
            ++stats.culledRenderers;
            continue;
        }
        Matrix4x4 model = mr->transform().localToWorldMatrix();
        Bounds wb = mr->mesh->bounds().Transformed(model);
        if (!frustum.Intersects(wb)) {
            ++stats.culledRenderers;
            continue;
        }
        float dist = Vector3::Distance(wb.center, v.eye);
        if (mr->cullDistance > 0 && dist > mr->cullDistance) {
            ++stats.culledRenderers;
            continue;
        }
        ++stats.visibleRenderers;
        const Material* mat = mr->sharedMaterial.get();
        if (mat->transparent()) {
            // Each transparent renderer stays a batch of its own, because grouping by mesh would
            // break the back-to-front order between objects.
            DrawBatch b{mr->mesh.get(), mat, mr->receiveShadows, {model}};
            transparent.push_back({dist, std::move(b)});
            continue;
        }
        Key key{mr->mesh.get(), mat, mr->receiveShadows};
        // The map stores the batch's position in v.opaque, and opaqueDist runs parallel to it.
        // Both must grow together, and v.opaque may not be reordered until this loop is done.
        auto [it, added] = opaqueIndex.try_emplace(key, v.opaque.size());
        if (added) {
            v.opaque.push_back({key.mesh, key.material, key.receive, {}});
            opaqueDist.push_back(dist);
        }
        v.opaque[it->second].models.push_back(model);
        // A batch sorts by its nearest instance: crates at 30, 12 and 50 units put it at 12.
        opaqueDist[it->second] = Mathf::Min(opaqueDist[it->second], dist);
    }
    // Front to back, so the depth test rejects hidden pixels early.
    std::vector<size_t> order(v.opaque.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return opaqueDist[a] < opaqueDist[b]; });
    std::vector<DrawBatch> sorted;
    sorted.reserve(order.size());
    for (size_t i : order) sorted.push_back(std::move(v.opaque[i]));
    v.opaque = std::move(sorted);
    std::stable_sort(transparent.begin(), transparent.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& t : transparent) v.transparent.push_back(std::move(t.second));

    // ---- shadows: casters seen from the light, batched by mesh alone.
    if (light && light->shadows && cam.allowShadows && light->intensity > 0) {
        v.shadows = true;
        v.lightViewProjection = FitShadow(cam, *light, kShadowMapSize);
        Frustum lf = Frustum::FromMatrix(v.lightViewProjection);
        std::unordered_map<const Mesh*, size_t> casterIndex;
        // A second walk, since an object outside the camera's frustum can still throw a shadow
        // into it. The light's box replaces that test, while layer mask and cullDistance apply as
        // for the visible pass.
        for (RenderComponent* c : world.Of(Kind::Mesh)) {
            auto* mr = static_cast<MeshRenderer*>(c);
            if (!mr->castShadows || !mr->mesh || !mr->sharedMaterial || mr->mesh->indices().empty()) continue;
            if (mr->sharedMaterial->transparent() || !Visible(*mr, mask)) continue;
            Matrix4x4 model = mr->transform().localToWorldMatrix();
            const Bounds wb = mr->mesh->bounds().Transformed(model);
            if (mr->cullDistance > 0 && Vector3::Distance(wb.center, v.eye) > mr->cullDistance) continue;
            if (!lf.Intersects(wb)) continue;
            auto [it, added] = casterIndex.try_emplace(mr->mesh.get(), v.shadowCasters.size());
            // The material is null in caster batches, so a backend must draw them without reading
            // it.
            if (added) v.shadowCasters.push_back({mr->mesh.get(), nullptr, false, {}});
            v.shadowCasters[it->second].models.push_back(model);
        }
        if (v.shadowCasters.empty()) v.shadows = false;
    }

    // ---- particles and lines, back to front.
    std::vector<DynamicDraw> dyn;
    std::vector<std::pair<float, size_t>> dynOrder;
    for (RenderComponent* c : world.Of(Kind::Particles))
        if (Visible(*c, mask)) AddParticles(*static_cast<ParticleSystem*>(c), cam, dyn, v.eye, dynOrder);
    for (RenderComponent* c : world.Of(Kind::Line))
        if (Visible(*c, mask)) AddLine(*static_cast<LineRenderer*>(c), dyn, v.eye, dynOrder);
    std::stable_sort(dynOrder.begin(), dynOrder.end(), [](auto& a, auto& b) {
        return a.first > b.first;
    });
    // Each index occurs once in dynOrder, so every draw can be moved out instead of copied.
    for (auto& [dist, index] : dynOrder) v.dynamic.push_back(std::move(dyn[index]));

    // ---- figures: exactly the draw calls a GL backend issues for this view.
    auto count = [&](const std::vector<DrawBatch>& batches, bool shadow) {
        for (auto& b : batches) {
            ++stats.drawCalls;
            if (shadow) ++stats.shadowDrawCalls;
            // An instanced batch is one call but counts all its triangles: a 12-triangle box drawn
            // 50 times adds 1 call and 600 triangles.
            stats.triangles += static_cast<int>(b.mesh->triangleCount() * b.models.size());
        }
    };
    if (v.clear == CameraClearFlags::Skybox) {
        ++stats.drawCalls;
        stats.triangles += 1;
    }
    if (v.shadows) count(v.shadowCasters, true);
    count(v.opaque, false);
    count(v.transparent, false);
    for (auto& d : v.dynamic) {
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(d.indices.size() / 3);
    }
    return v;
}

}  // namespace engine
