#include "game/content/PlayerTemplate.h"

#include <fstream>
#include <sstream>

#include "engine/anim/Animator.h"
#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterMotor.h"
#include "game/character/Health.h"

namespace game {

namespace {

engine::GameObject* Part(engine::Context& ctx, engine::GameObject* parent, const char* name, engine::Vector3 pos,
                         engine::Vector3 euler = {}) {
    engine::GameObject* go = ctx.CreateGameObject(name, &parent->transform());
    go->transform().SetLocalPosition(pos);
    if (euler != engine::Vector3::zero()) go->transform().SetLocalEulerAngles(euler);
    return go;
}

// Meshes and materials every character shares, made on first use.
struct CharacterLooks {
    std::shared_ptr<engine::Mesh> ball, eye, pupil, shoe, glove, blob;
    std::shared_ptr<engine::Material> skin, white, black, shoeColour, shadow;
};

CharacterLooks& Looks(engine::Context& ctx) {
    CharacterLooks& l = ctx.Static<CharacterLooks>();
    if (l.ball) return l;
    l.ball = engine::Mesh::Sphere(PlayerRigSizes::bodyRadius, 24, 16);
    l.eye = engine::Mesh::Sphere(0.28f);
    l.pupil = engine::Mesh::Sphere(0.13f);
    l.shoe = engine::Mesh::RoundedBox({0.55f, 0.35f, 0.9f}, 0.12f);
    l.glove = engine::Mesh::Sphere(0.18f);
    l.blob = engine::Mesh::Cylinder(0.9f, 0.01f, 20);
    l.skin = engine::Material::Create({1.0f, 0.82f, 0.25f});
    l.white = engine::Material::Create({0.97f, 0.97f, 0.97f});
    l.black = engine::Material::Create({0.08f, 0.08f, 0.1f});
    l.shoeColour = engine::Material::Create({0.25f, 0.3f, 0.75f});
    l.shadow = engine::Material::Create({0, 0, 0, 0.35f}, engine::BlendMode::Transparent);
    return l;
}

void Show(engine::Context& ctx, engine::GameObject* part, const std::shared_ptr<engine::Mesh>& mesh,
          const std::shared_ptr<engine::Material>& mat, engine::Vector3 at = {}, const char* name = nullptr) {
    engine::GameObject* target = part;
    if (name) target = Part(ctx, part, name, at);
    target->AddComponent<engine::MeshRenderer>(mesh, mat);
}

// Primitive looks: a ball body with eyes, shoes, gloves and a blob shadow. Skins, hats and the
// rest of the wardrobe replace or join these.
void AddLooks(engine::Context& ctx, engine::GameObject& root) {
    CharacterLooks& l = Looks(ctx);
    engine::Transform& t = root.transform();
    Show(ctx, &t.Find("bodyContainer/skinBody")->gameObject(), l.ball, l.skin);
    engine::GameObject* eyes = &t.Find("bodyContainer/eyesPivot")->gameObject();
    for (float side : {-0.4f, 0.4f}) {
        engine::GameObject* eye = Part(ctx, eyes, "eye", {side, 0, 0});
        eye->AddComponent<engine::MeshRenderer>(l.eye, l.white);
        Show(ctx, eye, l.pupil, l.black, {0, 0, 0.2f}, "pupil");
    }
    Show(ctx, &t.Find("leftShoesPivot")->gameObject(), l.shoe, l.shoeColour, {0, 0, 0.15f}, "shoe");
    Show(ctx, &t.Find("rightShoesPivot")->gameObject(), l.shoe, l.shoeColour, {0, 0, 0.15f}, "shoe");
    Show(ctx, &t.Find("Arms/armsContainer/leftGlovePivot")->gameObject(), l.glove, l.white);
    Show(ctx, &t.Find("Arms/armsContainer/rightGlovePivot")->gameObject(), l.glove, l.white);
    // The shadow's forward is the ground normal: the disk lies across it.
    engine::GameObject* blob = Part(ctx, &t.Find("shadowPlane")->gameObject(), "blob", {}, {90, 0, 0});
    auto* r = blob->AddComponent<engine::MeshRenderer>(l.blob, l.shadow);
    r->castShadows = false;
    r->receiveShadows = false;
}

bool ReadText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

}  // namespace

CharacterAssets& LoadCharacterAssets(engine::Context& ctx, const std::string& dataRoot) {
    CharacterAssets& assets = ctx.Static<CharacterAssets>();
    assets = {};
    assets.dataRoot = dataRoot;
    if (dataRoot.empty()) {
        ctx.log().Error("character: no data folder, the character is not animated");
        return assets;
    }
    std::string error;
    const std::string controllerPath = dataRoot + "/anim/character.json";
    assets.controller = engine::AnimatorController::LoadFile(controllerPath, &error);
    if (!assets.controller) ctx.log().Error("character: {}: {}", controllerPath, error);
    const std::string posePath = dataRoot + "/anim/character_pose.json";
    std::string text;
    if (!ReadText(posePath, text)) {
        ctx.log().Error("character: {} cannot be read", posePath);
    } else if (auto drivers = engine::ProceduralPose::DriversFromJson(text, &error)) {
        assets.pose = std::move(*drivers);
    } else {
        ctx.log().Error("character: {}: {}", posePath, error);
    }
    return assets;
}

engine::GameObject* BuildPlayer(engine::Context& ctx) {
    using engine::Vector3;
    using S = PlayerRigSizes;
    engine::GameObject* root = ctx.CreateGameObject("PlayerPrefab");
    root->SetTag("Player");
    root->SetLayer(kPlayerLayer);

    // Arms: not under the body, so remote copies can pitch them from the stream alone.
    engine::GameObject* arms = Part(ctx, root, "Arms", {0, S::armsHeight, 0});
    engine::GameObject* fpsCamera = Part(ctx, arms, "FPSCameraPosition", {0, 0.35f, 0.3f});
    engine::GameObject* grenadePivot = Part(ctx, arms, "grenagePivot", {0.5f, 0, 0.9f}, {-12, 0, 0});
    engine::GameObject* armsContainer = Part(ctx, arms, "armsContainer", {});
    Part(ctx, armsContainer, "gunPivot", {0.55f, -0.35f, 0.8f});
    // The gloves sit low in the corners of the first-person view, clear of the aim mark.
    Part(ctx, armsContainer, "leftGlovePivot", {-0.5f, -0.15f, 1.3f});
    Part(ctx, armsContainer, "rightGlovePivot", {0.5f, -0.15f, 1.3f});
    Part(ctx, armsContainer, "playerWeaponPivot", {0.55f, -0.35f, 0.8f});
    engine::GameObject* grenade = Part(ctx, armsContainer, "grenade", {0.6f, -0.3f, 0.75f});
    grenade->SetActive(false);
    Part(ctx, armsContainer, "ActiveGunsContainer", {});
    Part(ctx, armsContainer, "InActiveGunsContainer", {});

    engine::GameObject* body = Part(ctx, root, "bodyContainer", {0, S::bodyHeight, 0});
    Part(ctx, body, "skinBody", {});
    Part(ctx, body, "hatPivot", {0, S::bodyRadius, 0});
    Part(ctx, body, "eyesPivot", {0, 0.45f, S::bodyRadius - 0.1f});
    Part(ctx, body, "smilePivot", {0, -0.05f, S::bodyRadius - 0.05f});
    engine::GameObject* jetpack = Part(ctx, body, "jetpack", {0, 0, -S::bodyRadius});
    engine::GameObject* jetEngine = Part(ctx, jetpack, "JetPackEngine", {0, -0.4f, -0.2f});
    Part(ctx, jetEngine, "jetFlames", {0, -0.5f, 0})->SetActive(false);

    Part(ctx, root, "leftShoesPivot", {-0.5f, 0.2f, 0.1f});
    Part(ctx, root, "rightShoesPivot", {0.5f, 0.2f, 0.1f});
    engine::GameObject* hud = Part(ctx, root, "hudPivot", {0, S::hudHeight, 0});
    engine::GameObject* items = Part(ctx, root, "itemPivotContainer", {0, S::bodyHeight, 2.95f});
    Part(ctx, items, "InventoryConnectionLine", {});
    engine::GameObject* shadow = Part(ctx, root, "shadowPlane", {0, 0.02f, 0});

    // The capsule is the character's only collider; its bottom is at the feet.
    auto* capsule = root->AddComponent<engine::CharacterController>();
    capsule->SetHeight(S::capsuleHeight);
    capsule->SetRadius(S::capsuleRadius);
    capsule->SetCenter({0, S::capsuleHeight / 2, 0});
    capsule->SetStepOffset(S::stepOffset);
    capsule->SetSlopeLimit(45);
    // A thin skin: the grounded character's downward move is a few millimetres a frame, and
    // with the default 0.02 the stepping mover loses the ground every few frames while walking.
    capsule->SetSkinWidth(S::skinWidth);

    auto* view = root->AddComponent<engine::NetworkView>();
    auto* motor = root->AddComponent<CharacterMotor>();
    view->Observe(motor);

    const CharacterAssets* assets = ctx.FindStatic<CharacterAssets>();
    auto* animator = root->AddComponent<engine::Animator>();
    if (assets && assets->controller) animator->SetController(assets->controller);
    auto* animation = root->AddComponent<CharacterAnimation>();
    animation->characterMotor = motor;
    animation->animator = animator;
    animation->grenade = grenade;
    root->AddComponent<AnimationsEventsHandler>()->characterMotor = motor;
    if (assets && !assets->pose.empty()) root->AddComponent<engine::ProceduralPose>(assets->pose);

    motor->characterController = capsule;
    motor->characterAnimation = animation;
    motor->Arms = &arms->transform();
    motor->bodyContainer = &body->transform();
    motor->FPSCameraPosition = &fpsCamera->transform();
    motor->hudPivot = &hud->transform();
    motor->grenagePivot = &grenadePivot->transform();
    motor->shadowPlane = shadow;
    motor->shadowPlaneLayers = ~(engine::LayerMask::Of(kPlayerLayer) | engine::LayerMask::Of(2));

    AddHealthParts(ctx, *root);
    AddLooks(ctx, *root);
    if (auto* hooks = ctx.FindStatic<PlayerTemplateHooks>())
        for (auto& hook : hooks->afterBuild) hook(ctx, *root);
    return root;
}

}  // namespace game
