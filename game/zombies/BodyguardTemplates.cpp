/*
 * Turns a constant table of guard kinds into templates that build complete guards on demand.
 * Registration stores a builder per kind; when a template is instantiated, the builder fetches the
 * meshes and animator controllers shared through the context, assembles the figure from
 * primitives, then attaches movement, networking, animation, the Bodyguard behaviour and sound.
 * The part names form paths that the pose drivers refer to, and the state names are those
 * Bodyguard plays, so renaming either means changing both sides.
 */
#include "game/zombies/BodyguardTemplates.h"
#include "game/zombies/FigureParts.h"

#include <map>
#include <memory>
#include <string>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/ProceduralPose.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/character/Health.h"
#include "game/multiplayer/SyncMove.h"
#include "game/zombies/Bodyguard.h"
#include "game/zombies/ZombieBot.h"
#include "game/zombies/ZombieTemplates.h"

namespace game {

namespace {

// One row of the table: combat numbers, proportions, colours and a few switches for the figure.
// reach becomes attackDist, and strikeLength sets the length of the Attack state and thereby the
// pace of the blows.
struct GuardKind {
    const char* id;
    float hp, damage, reach, height, width;
    float strikeLength;
    float body[3], skin[3], hat[3];
    bool boxy, helmet, santa;
};

//                    id               hp   dmg reach height width strike
constexpr GuardKind kGuards[] = {
    {"guard_bruno",    260, 34, 2.8f, 2.1f, 1.3f, 0.9f, {0.15f, 0.15f, 0.18f}, {0.85f, 0.65f, 0.5f}, {0.1f, 0.1f, 0.1f}, false, false, false},
    {"guard_sergeant", 200, 25, 2.6f, 1.8f, 1.0f, 0.7f, {0.3f, 0.4f, 0.2f}, {0.9f, 0.72f, 0.58f}, {0.25f, 0.33f, 0.15f}, false, true, false},
    {"guard_ninja",    140, 20, 2.5f, 1.7f, 0.8f, 0.4f, {0.06f, 0.06f, 0.08f}, {0.06f, 0.06f, 0.08f}, {0.8f, 0.1f, 0.1f}, false, false, false},
    {"guard_robot",    300, 30, 2.6f, 1.9f, 1.1f, 0.8f, {0.6f, 0.62f, 0.66f}, {0.45f, 0.48f, 0.52f}, {0.2f, 0.8f, 1.0f}, true, false, false},
};

// Meshes and controllers shared by all guards of a context; each guard gets its own materials and
// sizes the common meshes by scaling its parts.
struct GuardLooks {
    std::shared_ptr<engine::Mesh> body, box, head, limb, cap;
    std::map<std::string, std::shared_ptr<const engine::AnimatorController>> controllers;
};

// Two layers let a guard strike while it runs or idles: Base holds whole-body states that
// Bodyguard starts by name, while Arms follows the Attack parameter alone. Returns null if
// validation fails, and BuildGuard then sets no controller.
std::shared_ptr<const engine::AnimatorController> MakeController(const GuardKind& k) {
    auto c = std::make_shared<engine::AnimatorController>();
    c->AddParameter("Attack", engine::AnimatorParameterType::Bool);
    auto& base = c->AddLayer("Base");
    base.defaultState = "Idle";
    base.AddState("Idle", 2.0f, true);
    base.AddState("Run", 0.45f, true);
    base.AddState("Die", 0.8f, false);
    auto& arms = c->AddLayer("Arms");
    arms.defaultState = "Rest";
    arms.AddState("Rest", 1.0f, true);
    // The event sits halfway through the strike and comes round with each repeat while Attack
    // stays true. Bruno's 0.9 strike lands at 0.45 and the ninja's 0.4 strike at 0.2, so the ninja
    // hits more than twice as often.
    arms.AddState("Attack", k.strikeLength, true).motion.events = {{k.strikeLength * 0.5f, zombies::BotAnimEvents::kAttackEvent}};
    arms.AddTransition("Rest", "Attack").WhenTrue("Attack").FadeOver(0.05f);
    arms.AddTransition("Attack", "Rest").WhenFalse("Attack").FadeOver(0.1f);
    if (!c->Validate()) return nullptr;
    return c;
}

// Shorthand for a driver tied to one state of one layer; by default it makes one cycle with no
// phase shift about the x axis.
engine::PoseDriver Drive(engine::PoseDriverKind kind, const char* part, const char* layer, const char* state, float amplitude,
                         float cycles = 1, float phase = 0, engine::Vector3 axis = {1, 0, 0}) {
    engine::PoseDriver d;
    d.kind = kind;
    d.part = part;
    d.layer = layer;
    d.states = {state};
    d.amplitude = amplitude;
    d.cycles = cycles;
    d.phase = phase;
    d.axis = axis;
    return d;
}

std::vector<engine::PoseDriver> Pose(const GuardKind& k) {
    using K = engine::PoseDriverKind;
    return {
        Drive(K::Swing, "model/legL", "Base", "Run", 40),
        Drive(K::Swing, "model/legR", "Base", "Run", 40, 1, 0.5f),
        Drive(K::Swing, "model/torso/armL", "Base", "Run", 35, 1, 0.5f),
        Drive(K::Bob, "model/torso", "Base", "Run", 0.05f * k.height, 2, 0, {0, 1, 0}),
        Drive(K::Bob, "model/torso", "Base", "Idle", 0.02f * k.height, 1, 0, {0, 1, 0}),
        // The punch: the right arm swings up and forward once a cycle.
        Drive(K::Swing, "model/torso/armR", "Arms", "Attack", -100, 1, 0.75f),
        Drive(K::Swing, "model", "Base", "Die", -85, 0.25f),
    };
}

GuardLooks& Looks(engine::Context& ctx) {
    GuardLooks& l = ctx.Static<GuardLooks>();
    // All the meshes and controllers are filled in together, so a set body mesh means the rest is
    // there too.
    if (!l.body) {
        l.body = engine::Mesh::Capsule(0.5f, 1.6f, 14, 5);
        l.box = engine::Mesh::RoundedBox({1, 1, 1}, 0.06f, 2);
        l.head = engine::Mesh::Sphere(0.5f, 14, 10);
        l.limb = engine::Mesh::Capsule(0.12f, 0.9f, 10, 3);
        l.cap = engine::Mesh::Sphere(0.5f, 12, 6);
        for (const GuardKind& k : kGuards) l.controllers[k.id] = MakeController(k);
    }
    return l;
}


engine::GameObject* BuildGuard(engine::Context& ctx, const GuardKind& k) {
    GuardLooks& l = Looks(ctx);
    // Makes a fresh material per call, so guards share no colours; within one guard the torso and
    // limbs share the body material.
    auto mat = [](const float* c) { return engine::Material::Create({c[0], c[1], c[2]}); };
    const auto body = mat(k.body), skin = mat(k.skin), hat = mat(k.hat);
    // Vertical measures are written for a figure 1.8 tall and scaled by s, while widths use w
    // separately. The sergeant gets s = 1; Bruno gets 2.1 / 1.8, about 1.17, which puts his hips
    // at 0.9 * s = 1.05.
    const float s = k.height / 1.8f, w = k.width;
    engine::GameObject* root = ctx.CreateGameObject(std::string("Bodyguard_") + k.id);
    engine::GameObject* model = FigurePart(ctx, root, "model", {});
    engine::GameObject* torso = FigurePart(ctx, model, "torso", {0, 0.9f * s, 0});
    // The mesh is a child of its own so that its scale stays off torso, from which the head and
    // arms hang.
    FigurePart(ctx, torso, "torsoMesh", {0, 0.3f * s, 0}, {}, {0.7f * w, 0.42f * s, 0.5f * w})
        ->AddComponent<engine::MeshRenderer>(k.boxy ? l.box : l.body, body);
    // Scaled itself, so the helmet or band below is placed in head units: the sergeant's 0.25
    // offset comes to 0.25 * 0.4 = 0.1.
    engine::GameObject* head = FigurePart(ctx, torso, "head", {0, 0.75f * s, 0}, {}, {0.4f * s, 0.4f * s, 0.4f * s});
    head->AddComponent<engine::MeshRenderer>(k.boxy ? l.box : l.head, skin);
    // The ninja's band, the sergeant's helmet, Bruno's dark glasses, the robot's visor: one strip of colour.
    if (k.helmet) FigurePart(ctx, head, "helmet", {0, 0.25f, 0}, {}, {1.15f, 0.7f, 1.15f})->AddComponent<engine::MeshRenderer>(l.cap, hat);
    else FigurePart(ctx, head, "band", {0, 0.08f, 0.2f}, {}, {1.02f, 0.22f, 0.7f})->AddComponent<engine::MeshRenderer>(l.box, hat);
    // Creates an unscaled pivot at the joint with the mesh hanging below it, so a driver turning
    // the pivot swings the limb from shoulder or hip. A leg of length 1 pivoted at 0.9 has its
    // mesh centre at 0.45.
    auto limb = [&](engine::GameObject* parent, const char* name, engine::Vector3 pivot, float length,
                    const std::shared_ptr<engine::Material>& m) {
        engine::GameObject* p = FigurePart(ctx, parent, name, pivot);
        FigurePart(ctx, p, "mesh", {0, -0.45f * length, 0}, {}, {1.4f * w, length, 1.4f * w})->AddComponent<engine::MeshRenderer>(l.limb, m);
    };
    limb(torso, "armL", {-0.4f * w, 0.6f * s, 0}, 0.85f * s, body);
    limb(torso, "armR", {0.4f * w, 0.6f * s, 0}, 0.85f * s, body);
    // Legs hang from model, not torso, so the torso's bobbing doesn't lift the feet.
    limb(model, "legL", {-0.16f * w, 0.9f * s, 0}, s, body);
    limb(model, "legR", {0.16f * w, 0.9f * s, 0}, s, body);

    auto* mover = root->AddComponent<engine::CharacterController>();
    mover->SetHeight(k.height);
    mover->SetRadius(0.35f * w);
    // Half the height puts the capsule's bottom at the root's origin, the level the figure stands
    // on.
    mover->SetCenter({0, k.height / 2, 0});
    auto* view = root->AddComponent<engine::NetworkView>();
    auto* sync = root->AddComponent<SyncMove>();
    // A guard only ever turns about the vertical, as Follow flattens its direction, so the other
    // two angles needn't be sent.
    sync->syncRotX = false;
    sync->syncRotZ = false;
    view->Observe(sync);
    auto* animator = root->AddComponent<engine::Animator>();
    if (const auto& c = l.controllers[k.id]) animator->SetController(c);
    root->AddComponent<engine::ProceduralPose>(Pose(k));
    auto* guard = root->AddComponent<Bodyguard>();
    guard->guardId = k.id;
    // These replace the defaults in Bodyguard; speed and minDistToOwner are not in the table and
    // keep theirs.
    guard->hp = k.hp;
    guard->damagePerAttack = k.damage;
    guard->attackDist = k.reach;
    guard->animator = animator;
    guard->characterController = mover;
    auto* hit = root->AddComponent<engine::AudioSource>();
    hit->spatialBlend = 1;
    hit->clip = engine::AudioSystem::Of(ctx).clips().Find(zombies::kZombieHitClip);
    // The clip is the zombies' hit sound, raised in pitch to set the guard's blows apart.
    hit->pitch = 1.4f;
    guard->hitAudio = hit;
    if (k.santa) root->AddComponent<SantaGirlBodyguard>();
    root->AddComponent<DamageReciver2>();
    return root;
}

}  // namespace

void RegisterBodyguardTemplates(engine::Context& ctx) {
    for (const GuardKind& k : kGuards) {
        // The lambda outlives this loop, so it keeps a pointer into kGuards, which lasts for the
        // whole program, rather than a reference to a loop variable.
        const GuardKind* kind = &k;
        // Must equal the name the catalog gives for this guard, since CallBodyguard instantiates
        // by that name.
        const std::string name = std::string("Bodyguard_") + k.id;
        ctx.RegisterTemplate(name, [kind](engine::Context& c) { return BuildGuard(c, *kind); });
        engine::SetNetworkOwnership(ctx, name, net::OwnershipMode::Fixed);
    }
}

}  // namespace game
