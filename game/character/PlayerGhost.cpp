/*
 * Builds and runs a short-lived ghost of a dead character. BuildPlayerGhost assembles the figure
 * and gives the component its grey material and three pivots. clothingManager has to be set before
 * Start, which hangs copies of the worn items on those pivots and then greys the figure. After
 * that Update lifts it until the timed destruction requested in Start.
 */
#include "game/character/PlayerGhost.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/core/GameTypes.h"

namespace game {

void PlayerGhost::Start() {
    // Scheduled first, so the ghost still disappears when grayMat is missing and Start returns
    // early.
    context().Destroy(&gameObject(), kLifetime);
    // The cast gives null both for an unset reference and for a component without IWornItems; the
    // ghost then goes bare.
    if (const auto* worn = dynamic_cast<const IWornItems*>(clothingManager.get())) {
        Wear(worn->WornHat(), hatPivot.get(), false);
        Wear(worn->WornLeftShoe(), leftShoesPivot.get(), false);
        Wear(worn->WornRightShoe(), rightShoesPivot.get(), true);
    }
    if (!grayMat) return;
    // Has to follow the Wear calls: the copies become children there, and this search is what
    // greys them.
    for (engine::MeshRenderer* r : gameObject().GetComponentsInChildren<engine::MeshRenderer>(true))
        if (r->gameObject().name() != kCrashedEyesName) r->SetMaterial(grayMat);
}

void PlayerGhost::Wear(engine::GameObject* item, engine::Transform* pivot, bool mirrored) {
    if (!item || !pivot) return;
    engine::GameObject* copy = context().Instantiate(*item);
    if (!copy) return;
    copy->SetActive(true);  // the dead character's own items are hidden by now
    engine::Transform& t = copy->transform();
    t.SetParent(pivot, false);
    t.SetLocalPosition(engine::Vector3::zero());
    t.SetLocalRotation(engine::Quaternion::identity());
    // A scale of -1 flips the copy across its X axis, so a point at x = 0.1 lands at -0.1. The
    // size comes from the pivot's scale.
    t.SetLocalScale({mirrored ? -1.0f : 1.0f, 1, 1});
}

void PlayerGhost::Update() {
    transform().SetPosition(transform().position() + engine::Vector3{0, kRiseSpeed * context().time().deltaTime, 0});
}

namespace {

struct GhostLooks {
    std::shared_ptr<engine::Mesh> body, eyeBar;
    std::shared_ptr<engine::Material> gray, eyes;
};

GhostLooks& Looks(engine::Context& ctx) {
    GhostLooks& l = ctx.Static<GhostLooks>();
    // The body mesh doubles as the built flag, so later ghosts in this context share these meshes
    // and materials.
    if (l.body) return l;
    // The character's ball, at its world size (the template is built at scale 1, the
    // character at globalScaleKoeff).
    l.body = engine::Mesh::Sphere(0.55f, 24, 16);
    l.eyeBar = engine::Mesh::Box({0.22f, 0.05f, 0.05f});
    l.gray = engine::Material::Create({0.62f, 0.64f, 0.68f, 0.75f}, engine::BlendMode::Transparent);
    l.eyes = engine::Material::Create({0.08f, 0.08f, 0.1f});
    return l;
}

engine::GameObject* Child(engine::Context& ctx, engine::GameObject* parent, const char* name, engine::Vector3 pos) {
    engine::GameObject* go = ctx.CreateGameObject(name, &parent->transform());
    go->transform().SetLocalPosition(pos);
    return go;
}

}  // namespace

engine::GameObject* BuildPlayerGhost(engine::Context& ctx) {
    using engine::Vector3;
    GhostLooks& l = Looks(ctx);
    const float k = globalScaleKoeff;
    const float bodyHeight = 1.95f * k;
    // Has to match the sphere radius in Looks: the eyes and hat pivot are placed from it, the mesh
    // is not.
    const float bodyRadius = 0.55f;
    engine::GameObject* root = ctx.CreateGameObject(kPlayerGhostTemplate);
    auto* ghost = root->AddComponent<PlayerGhost>();
    ghost->grayMat = l.gray;

    engine::GameObject* body = Child(ctx, root, "ghostBody", {0, bodyHeight, 0});
    // A grey stand-in material until Start puts grayMat on everything but the eyes.
    body->AddComponent<engine::MeshRenderer>(l.body, l.gray);
    for (float side : {-0.2f, 0.2f}) {
        // 0.2 aside, 0.22 up and 0.51 forward is about 0.59 from the centre, just outside the 0.55
        // ball.
        engine::GameObject* eye = Child(ctx, body, "eye", {side, 0.22f, bodyRadius - 0.04f});
        for (float angle : {45.0f, -45.0f}) {
            // The name goes on the bars because Start tests the object that holds the renderer.
            engine::GameObject* bar = Child(ctx, eye, kCrashedEyesName, {});
            bar->transform().SetLocalEulerAngles({0, 0, angle});
            bar->AddComponent<engine::MeshRenderer>(l.eyeBar, l.eyes);
        }
    }
    // Pivots at the character's scale: worn copies keep the size they have on the character.
    auto pivot = [&](engine::GameObject* parent, const char* name, Vector3 pos) {
        engine::GameObject* p = Child(ctx, parent, name, pos);
        p->transform().SetLocalScale({k, k, k});
        return &p->transform();
    };
    ghost->hatPivot = pivot(body, "hatPivot", {0, bodyRadius, 0});
    ghost->leftShoesPivot = pivot(root, "leftShoesPivot", {-0.5f * k, 0.2f * k, 0.1f * k});
    ghost->rightShoesPivot = pivot(root, "rightShoesPivot", {0.5f * k, 0.2f * k, 0.1f * k});
    return root;
}

}  // namespace game
