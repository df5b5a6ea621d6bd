/*
 * Registers a default horse template and one for each coat, and builds the object tree whenever
 * one of them is instantiated. Registration reads the animation controller and the pose drivers
 * once into a shared block, and each factory holds that block, so horses of either coat use the
 * same loaded data. A file that fails to load is logged and leaves its half of the block empty;
 * the builder then skips that half. Each registered name also gets takeover ownership on the
 * network.
 */
#include "game/content/HorseTemplates.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/ProceduralPose.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "game/character/CharacterSeat.h"
#include "game/character/Health.h"
#include "game/multiplayer/SyncMove.h"
#include "game/vehicles/HorseController.h"

namespace game {

namespace {

// The horse's measures: its back is at saddle height, the legs hang from hips and shoulders.
constexpr float kCapsuleHeight = 1.7f;
constexpr float kCapsuleRadius = 0.5f;
constexpr float kHipHeight = 0.95f;
constexpr float kHipX = 0.2f;
constexpr float kFrontZ = 0.55f, kBackZ = -0.52f;

// Filled once during registration and only read afterwards. Either member may be empty,
// independently of the other, when its file failed to load.
struct HorseAssets {
    std::shared_ptr<const engine::AnimatorController> controller;
    std::vector<engine::PoseDriver> pose;
};

// The pivot stands at the joint and the model hangs from it, so turning the pivot turns the part
// about that joint. The pivot is returned even when no model could be made, so the named child
// exists either way.
engine::GameObject* Part(engine::Context& ctx, engine::Transform& parent, const char* name, engine::Vector3 at,
                         const std::string& look) {
    engine::GameObject* pivot = ctx.CreateGameObject(name, &parent);
    pivot->transform().SetLocalPosition(at);
    if (engine::GameObject* model = look.empty() ? nullptr : ctx.Instantiate(look)) {
        model->transform().SetParent(&pivot->transform(), false);
        // Clears any offset the model came with, which would move it off the joint.
        model->transform().SetLocalPosition({});
    }
    return pivot;
}

engine::GameObject* BuildHorse(engine::Context& ctx, const HorseAssets& assets, const std::string& coat,
                               const std::string& name) {
    engine::GameObject* go = ctx.CreateGameObject(name);
    go->AddComponent<engine::NetworkView>();
    auto* capsule = go->AddComponent<engine::CharacterController>();
    capsule->SetHeight(kCapsuleHeight);
    capsule->SetRadius(kCapsuleRadius);
    // Centred at half its height, 0.85, so the capsule spans y from 0 to 1.7 and the object's
    // origin lies at the feet.
    capsule->SetCenter({0, kCapsuleHeight / 2, 0});
    capsule->SetStepOffset(0.45f);
    capsule->SetSlopeLimit(50);

    engine::Transform& root = go->transform();
    engine::GameObject* body = Part(ctx, root, "body", {}, "HorseBody_" + coat);
    // Neck and tail hang from the body and follow its motion; the legs below hang from the root,
    // so a moving body does not drag them along.
    Part(ctx, body->transform(), "neck", {0, 1.38f, 0.7f}, "HorseNeck_" + coat);
    Part(ctx, body->transform(), "tail", {0, 1.42f, -0.76f}, "HorseTail_" + coat);
    const std::string leg = "HorseLeg_" + coat;
    Part(ctx, root, "legFL", {-kHipX, kHipHeight, kFrontZ}, leg);
    Part(ctx, root, "legFR", {kHipX, kHipHeight, kFrontZ}, leg);
    Part(ctx, root, "legBL", {-kHipX, kHipHeight, kBackZ}, leg);
    Part(ctx, root, "legBR", {kHipX, kHipHeight, kBackZ}, leg);

    auto* animator = go->AddComponent<engine::Animator>();
    if (assets.controller) animator->SetController(assets.controller);
    if (!assets.pose.empty()) go->AddComponent<engine::ProceduralPose>(assets.pose);

    go->AddComponent<DamageReciver2>();
    auto* sync = go->AddComponent<SyncMove>();
    sync->syncRotX = sync->syncRotZ = false;  // it only ever turns about up
    auto* horse = go->AddComponent<HorseController>();
    horse->maxHP = 80;
    horse->camFollowSettings = {2.6f, 6.5f, 8, 0.5f};
    horse->PlayerPlacePivot = &ctx.CreateGameObject("PlayerPlacePivot", body ? &body->transform() : &root)->transform();
    // Relative to the body pivot, which starts at the root's origin, so the seat begins 1.6 above
    // the feet and then moves with the body.
    horse->PlayerPlacePivot->SetLocalPosition({0, 1.6f, -0.08f});
    engine::GameObject* fume = ctx.CreateGameObject("FumePivot", &root);
    fume->transform().SetLocalPosition({0, 1.2f, 0});
    horse->FumePivot = &fume->transform();
    engine::GameObject* hud = ctx.CreateGameObject("hudPivot", &root);
    hud->transform().SetLocalPosition({0, 3.4f, 0});
    horse->hudPivot = &hud->transform();
    go->AddComponent<HorseSounds>();

    engine::GameObject* zone = ctx.CreateGameObject("EntryZone", &root);
    zone->SetTag(std::string(kHorseSensTag));
    zone->transform().SetLocalPosition({0, 1, 0});
    auto* box = zone->AddComponent<engine::BoxCollider>(engine::Vector3{2.6f, 2.4f, 3.2f});
    box->SetTrigger(true);
    return go;
}

// Fails only when the file cannot be opened, and then leaves `out` alone. An empty file counts as
// read and gives an empty text for the parser to judge.
bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

}  // namespace

// The coat is not checked against kHorseCoats, so another word gives a name that nothing here
// registers.
std::string HorseTemplateName(const std::string& coat) { return std::string(kHorseTemplate) + "_" + coat; }

void RegisterHorseTemplates(engine::Context& ctx, const std::string& dataRoot) {
    auto assets = std::make_shared<HorseAssets>();
    std::string error;
    const std::string controllerPath = dataRoot + "/anim/horse.json";
    assets->controller = engine::AnimatorController::LoadFile(controllerPath, &error);
    if (!assets->controller) ctx.log().Error("horses: {}: {}", controllerPath, error);
    const std::string posePath = dataRoot + "/anim/horse_pose.json";
    std::string text;
    // Only the middle branch fills the pose. After the other two it stays empty and BuildHorse
    // adds no ProceduralPose.
    if (!ReadAll(posePath, text)) ctx.log().Error("horses: {} cannot be read", posePath);
    else if (auto drivers = engine::ProceduralPose::DriversFromJson(text, &error)) assets->pose = std::move(*drivers);
    else ctx.log().Error("horses: {}: {}", posePath, error);

    // The outer lambda may capture by reference because it runs only within this function. The
    // factory it stores outlives the call, so it copies the names and the shared pointer, which
    // also keeps the assets alive.
    auto reg = [&](const std::string& name, const std::string& coat) {
        ctx.RegisterTemplate(name, [assets, coat, name](engine::Context& c) { return BuildHorse(c, *assets, coat, name); });
        engine::SetNetworkOwnership(ctx, name, net::OwnershipMode::Takeover);
    };
    // The first coat is registered under two names: "bay" answers to Vehicle_horse here and to
    // Vehicle_horse_bay from the loop.
    reg(kHorseTemplate, kHorseCoats[0]);
    for (const char* coat : kHorseCoats) reg(HorseTemplateName(coat), coat);
}

}  // namespace game
