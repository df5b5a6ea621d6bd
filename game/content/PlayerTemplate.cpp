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
#include "game/core/DataRoot.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterMotor.h"
#include "game/character/JetPack.h"
#include "game/character/CharacterSounds.h"
#include "game/character/Health.h"
#include "game/character/PlayerClothingManager.h"
#include "game/multiplayer/ChatController.h"
#include "game/content/WeaponLooks.h"
#include "game/sandbox/InventoryInput.h"
#include "game/sandbox/PlayerInventaryManager.h"
#include "game/weapons/SpecialWeapons.h"
#include "game/content/WearableLooks.h"
#include "game/catalog/DataModel.h"
#include "game/weapons/Weapons.h"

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
    std::shared_ptr<engine::Mesh> glove, blob;
    std::shared_ptr<engine::Material> white, shadow;
};

CharacterLooks& Looks(engine::Context& ctx) {
    CharacterLooks& l = ctx.Static<CharacterLooks>();
    if (l.glove) return l;
    l.glove = engine::Mesh::Sphere(0.22f);
    l.blob = engine::Mesh::Cylinder(0.9f, 0.01f, 20);
    l.white = engine::Material::Create({0.97f, 0.97f, 0.97f});
    l.shadow = engine::Material::Create({0, 0, 0, 0.35f}, engine::BlendMode::Transparent);
    return l;
}

// What the wardrobe does not dress: the default ball body (until a skin replaces it), the
// jetpack, the gloves and the blob shadow. Eyes, smile, hat and shoes are worn at start.
void AddLooks(engine::Context& ctx, engine::GameObject& root) {
    CharacterLooks& l = Looks(ctx);
    engine::Transform& t = root.transform();
    AddDefaultBodyLook(ctx, t.Find("bodyContainer/skinBody")->gameObject());
    AddJetpackLook(ctx, t.Find("bodyContainer/jetpack")->gameObject());
    // The bare hands hang at the ball's sides, below the face: on the glove pivots themselves
    // (up in the corners of the first-person view) they would read as a second pair of eyes.
    for (float side : {-1.0f, 1.0f}) {
        engine::Transform* pivot = t.Find(side < 0 ? "Arms/armsContainer/leftGlovePivot" : "Arms/armsContainer/rightGlovePivot");
        engine::GameObject* hand = Part(ctx, &pivot->gameObject(), "hand", {side * 0.45f, -0.45f, -0.75f});
        hand->AddComponent<engine::MeshRenderer>(l.glove, l.white);
    }
    // The shadow's forward is the ground normal: the disk lies across it.
    engine::GameObject* blob = Part(ctx, &t.Find("shadowPlane")->gameObject(), "blob", {}, {90, 0, 0});
    auto* r = blob->AddComponent<engine::MeshRenderer>(l.blob, l.shadow);
    r->castShadows = false;
    r->receiveShadows = false;
}

// The appearance and its pivots (the rig's parts by path).
void AddClothing(engine::GameObject& root) {
    engine::Transform& t = root.transform();
    auto* c = root.AddComponent<PlayerClothingManager>();
    c->bodyContainer = t.Find("bodyContainer");
    c->hatPivot = t.Find("bodyContainer/hatPivot");
    c->eyesPivot = t.Find("bodyContainer/eyesPivot");
    c->smilePivot = t.Find("bodyContainer/smilePivot");
    c->jetpack = &t.Find("bodyContainer/jetpack")->gameObject();
    c->shoesPivots[0] = t.Find("leftShoesPivot");
    c->shoesPivots[1] = t.Find("rightShoesPivot");
    c->armsContainer = &t.Find("Arms/armsContainer")->gameObject();
    c->gunPivot = t.Find("Arms/armsContainer/gunPivot");
    c->leftGlovePivot = t.Find("Arms/armsContainer/leftGlovePivot");
    c->rightGlovePivot = t.Find("Arms/armsContainer/rightGlovePivot");
    c->BittedSmileTemplate = kBittedSmileTemplate;
    c->BittedEyesTemplate = kBittedEyesTemplate;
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

// Every weapon of the catalog that has values, under the gun pivot, hidden; the shop record is
// the catalog's.
void AddWeapons(engine::Context& ctx, engine::GameObject& root) {
    const CharacterAssets* assets = ctx.FindStatic<CharacterAssets>();
    engine::Transform* gunPivot = root.transform().Find("Arms/armsContainer/gunPivot");
    if (!assets || !gunPivot) return;
    engine::GameObject* container = ctx.CreateGameObject("InActiveGunsContainer");
    container->transform().SetParent(gunPivot, false);
    auto* set = root.AddComponent<PlayerWeaponManager>();
    set->InActiveGunsContainer = container;
    const DataModel* dm = DataModel::instance();
    for (const WeaponData& d : assets->weapons) {
        engine::GameObject* go = ctx.CreateGameObject("Weapon_" + d.id);
        go->transform().SetParent(&container->transform(), false);
        auto* w = AddWeaponScript(*go, d);
        const WeaponEntry* entry = dm ? dm->GetWeaponById(d.id) : nullptr;
        if (entry) w->shopItem = entry->shopItem;
        else w->shopItem.id = d.id;
        if (d.id == "gravity_gun") set->gravityGun = w;
    }
}

CharacterAssets& LoadCharacterAssets(engine::Context& ctx, const std::string& dataRoot) {
    RegisterWearableLooks(ctx, dataRoot);
    CharacterAssets& assets = ctx.Static<CharacterAssets>();
    assets = {};
    assets.dataRoot = dataRoot;
    ctx.Static<ContextDataRoot>().path = dataRoot;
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
    assets.weapons = LoadWeaponData(ctx, dataRoot + "/weapons/weapons.json");
    return assets;
}

namespace {

// The sandbox hands: objects hang on the pivot ahead of the body, tethered to the weapon hand.
void AddSandboxHands(engine::Context& ctx, engine::GameObject& root, engine::Transform& body, engine::Transform& pivot,
                     engine::Transform& arms) {
    auto* hands = root.AddComponent<PlayerInventaryManager>();
    hands->bodyContainer = &body;
    hands->itemPivotContainer = &pivot;
    engine::Transform* lineAt = pivot.Find("InventoryConnectionLine");
    if (!lineAt) return;
    auto* line = lineAt->gameObject().AddComponent<InventoryConnectionLine>();
    auto* renderer = lineAt->gameObject().AddComponent<engine::LineRenderer>();
    renderer->startWidth = 0.05f;
    renderer->endWidth = 0.03f;
    renderer->startColor = renderer->endColor = engine::Color(0.3f, 0.9f, 1.0f);
    line->lineRenderer = renderer;
    line->startPos = arms.Find("playerWeaponPivot");
    hands->connectionLine = line;
    lineAt->gameObject().SetActive(false);
    (void)ctx;
}

}  // namespace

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
    // The ball is a little flatter front to back, as every skin's body copy is; the face pivots
    // sit on its front.
    Part(ctx, body, "skinBody", {})->transform().SetLocalScale({1, 1, PlayerClothingManager::kBodyDepth});
    Part(ctx, body, "hatPivot", {0, S::bodyRadius, 0});
    Part(ctx, body, "eyesPivot", {0, 0.4f, 0.84f});
    Part(ctx, body, "smilePivot", {0, -0.2f, 0.95f});
    engine::GameObject* jetpack = Part(ctx, body, "jetpack", {0, 0.05f, -0.88f * S::bodyRadius});
    engine::GameObject* jetEngine = Part(ctx, jetpack, "JetPackEngine", {0, -0.4f, -0.2f});
    Part(ctx, jetEngine, "jetFlames", {0, -0.5f, 0})->SetActive(false);

    // The shoes' soles touch the ground (the wardrobe's shoes reach 0.29 below their pivot).
    Part(ctx, root, "leftShoesPivot", {-0.55f, 0.28f, 0.1f});
    Part(ctx, root, "rightShoesPivot", {0.55f, 0.28f, 0.1f});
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
    capsule->SetSlopeLimit(S::slopeLimit);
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
    root->AddComponent<CharacterSounds>();
    root->AddComponent<ChatController>();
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

    // After the motor: the jetpack finds its character when it is added.
    auto* jet = jetpack->AddComponent<JetPack>();
    jet->jetFlames.push_back(&jetEngine->transform().Find("jetFlames")->gameObject());

    AddClothing(*root);
    AddHealthParts(ctx, *root);
    AddWeapons(ctx, *root);
    AddLooks(ctx, *root);
    root->AddComponent<WeaponLooks>();
    AddSandboxHands(ctx, *root, body->transform(), items->transform(), armsContainer->transform());
    if (auto* hooks = ctx.FindStatic<PlayerTemplateHooks>())
        for (auto& hook : hooks->afterBuild) hook(ctx, *root);
    return root;
}

}  // namespace game
