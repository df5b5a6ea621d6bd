/*
 * Turns a table of zombie kinds into network templates that build complete zombies in code.
 * RegisterZombieTemplates stores a factory per table row, and the factory calls BuildZombie when
 * an object of that name is instantiated. BuildZombie takes the meshes, materials, animator
 * controller and pose of the kind from Looks, which makes them once per context, then assembles
 * the figure and adds the movement, network, animation and sound components. The pose finds its
 * parts by path, so the part names in MakePose and BuildZombie have to agree.
 */
#include "game/zombies/ZombieTemplates.h"

#include <algorithm>
#include "game/zombies/FigureParts.h"

#include <map>
#include <memory>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/ProceduralPose.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/character/Health.h"
#include "game/multiplayer/SyncMove.h"
#include "game/zombies/ZombieBot.h"

namespace game::zombies {

namespace {

//                         name            hp   dmg  reach speed height radius attack strike run
constexpr ZombieKind kKinds[] = {
    {kZombieWalker,   80, 10, 1.6f, 3.2f, 1.75f, 0.40f, 1.0f, 0.55f, 0.9f, {0.45f, 0.62f, 0.38f}, {0.35f, 0.3f, 0.5f}, 1.0f},
    {kZombieRunner,   50,  6, 1.5f, 5.5f, 1.70f, 0.35f, 0.6f, 0.30f, 0.5f, {0.72f, 0.70f, 0.45f}, {0.6f, 0.2f, 0.2f}, 1.3f},
    {kZombieCrawler,  60,  8, 1.4f, 2.6f, 0.80f, 0.40f, 0.8f, 0.40f, 0.7f, {0.55f, 0.5f, 0.62f}, {0.3f, 0.3f, 0.3f}, 1.15f},
    {kZombieBrute,   200, 22, 2.2f, 2.4f, 2.40f, 0.60f, 1.5f, 0.95f, 1.2f, {0.35f, 0.5f, 0.35f}, {0.25f, 0.2f, 0.15f}, 0.7f},
};

// What zombies of one context share, so that a spawn creates no new meshes or materials. The maps
// are keyed by the kind's name, and Looks fills them for the whole table.
struct ZombieLooks {
    std::shared_ptr<engine::Mesh> body, head, limb, eye, crawlBody;
    std::shared_ptr<engine::Material> eyes;
    std::map<std::string, std::shared_ptr<engine::Material>> skin, clothes;
    std::map<std::string, std::shared_ptr<const engine::AnimatorController>> controllers;
    std::map<std::string, std::vector<engine::PoseDriver>> poses;
};

std::shared_ptr<const engine::AnimatorController> MakeController(const ZombieKind& k) {
    auto c = std::make_shared<engine::AnimatorController>();
    c->AddParameter("Attack", engine::AnimatorParameterType::Bool);
    auto& base = c->AddLayer("Base");
    base.defaultState = "Run";
    base.AddState("Run", k.runCycle, true);
    // The state loops, so the strike event comes again on each cycle while the Attack flag stays
    // set. It is sent under the name BotAnimEvents listens for. The walker's strike is at 0.55 of
    // an attack 1.0 long.
    base.AddState("Attack", k.attackLength, true).motion.events = {{k.strikeAt, BotAnimEvents::kAttackEvent}};
    base.AddState("Die", 0.8f, false);
    // These two transitions follow the Attack flag alone. None leads into or out of Die, so the
    // flag can neither start the fall nor end it.
    base.AddTransition("Run", "Attack").WhenTrue("Attack").FadeOver(0.1f);
    base.AddTransition("Attack", "Run").WhenFalse("Attack").FadeOver(0.15f);
    std::string error;
    // An invalid controller becomes a null entry in Looks, and BuildZombie then leaves the
    // animator without one.
    if (!c->Validate(&error)) return nullptr;
    return c;
}

// The default axis is X, which swings a part forward and back. The phase is a fraction of a cycle,
// so 0.5 puts a part exactly opposite to one with phase 0.
engine::PoseDriver Driver(engine::PoseDriverKind kind, const char* part, std::vector<std::string> states, float amplitude,
                          float cycles = 1, float phase = 0, engine::Vector3 axis = {1, 0, 0}) {
    engine::PoseDriver d;
    d.kind = kind;
    d.part = part;
    d.states = std::move(states);
    d.amplitude = amplitude;
    d.cycles = cycles;
    d.phase = phase;
    d.axis = axis;
    return d;
}

std::vector<engine::PoseDriver> MakePose(const ZombieKind& k) {
    using K = engine::PoseDriverKind;
    // Building a std::string makes this compare the text; two plain character pointers would be
    // compared by address.
    const bool crawler = k.name == std::string(kZombieCrawler);
    const bool brute = k.name == std::string(kZombieBrute);
    std::vector<engine::PoseDriver> p;
    // Walking: legs swing in turn, the body rolls and bobs, the arms dangle forward.
    p.push_back(Driver(K::Swing, "model/legL", {"Run"}, crawler ? 20.0f : 35.0f));
    p.push_back(Driver(K::Swing, "model/legR", {"Run"}, crawler ? 20.0f : 35.0f, 1, 0.5f));
    // Two bobs per cycle, one for each leg's step. The height scales with the kind: 0.0525 for the
    // walker at 1.75, 0.072 for the brute at 2.40.
    p.push_back(Driver(K::Bob, "model/torso", {"Run"}, k.height * 0.03f, 2, 0, {0, 1, 0}));
    p.push_back(Driver(K::Swing, "model/torso", {"Run"}, brute ? 4.0f : 8.0f, 1, 0.25f, {0, 0, 1}));
    // The left arm has the right leg's phase and the right arm the left leg's, so arms and legs
    // swing crosswise.
    p.push_back(Driver(K::Swing, "model/torso/armL", {"Run"}, 10, 1, 0.5f));
    p.push_back(Driver(K::Swing, "model/torso/armR", {"Run"}, 10));
    // The swipe: both arms come down together once a cycle, the body leans in.
    p.push_back(Driver(K::Swing, "model/torso/armL", {"Attack"}, brute ? 70.0f : 55.0f, 1, 0.75f));
    p.push_back(Driver(K::Swing, "model/torso/armR", {"Attack"}, brute ? 70.0f : 55.0f, 1, 0.75f));
    p.push_back(Driver(K::Swing, "model/torso", {"Attack"}, 12, 1, 0.75f));
    // The fall: a quarter cycle over the state, held at its end.
    p.push_back(Driver(K::Swing, "model", {"Die"}, crawler ? 20.0f : -85.0f, 0.25f));
    // Spans the same quarter cycle as the fall, so the two movements end together.
    p.push_back(Driver(K::Squash, "model/torso", {"Die"}, -0.3f, 0.25f, 0, {0, 1, 0}));
    return p;
}

ZombieLooks& Looks(engine::Context& ctx) {
    ZombieLooks& l = ctx.Static<ZombieLooks>();
    // The body mesh doubles as the mark that everything here is built. Anything added to
    // ZombieLooks has to be filled inside this block, as later calls skip it.
    if (!l.body) {
        l.body = engine::Mesh::Capsule(0.5f, 1.6f, 14, 5);
        l.crawlBody = engine::Mesh::Capsule(0.45f, 1.8f, 14, 5);
        l.head = engine::Mesh::Sphere(0.5f, 14, 10);
        l.limb = engine::Mesh::Capsule(0.12f, 0.9f, 10, 3);
        l.eye = engine::Mesh::Sphere(0.07f, 8, 6);
        l.eyes = engine::Material::Create({1.0f, 0.85f, 0.1f});
        for (const ZombieKind& k : kKinds) {
            l.skin[k.name] = engine::Material::Create({k.skin[0], k.skin[1], k.skin[2]});
            l.clothes[k.name] = engine::Material::Create({k.clothes[0], k.clothes[1], k.clothes[2]});
            l.controllers[k.name] = MakeController(k);
            l.poses[k.name] = MakePose(k);
        }
    }
    return l;
}


void Mesh(engine::GameObject* go, const std::shared_ptr<engine::Mesh>& mesh, const std::shared_ptr<engine::Material>& mat) {
    go->AddComponent<engine::MeshRenderer>(mesh, mat);
}

// Makes a fully positional source. BuildZombie calls it twice on the same object, so the voice and
// the hit sound each have a source and a clip of their own.
engine::AudioSource* Emitter(engine::GameObject& go) {
    auto* s = go.AddComponent<engine::AudioSource>();
    s->spatialBlend = 1;
    s->minDistance = 2;
    s->maxDistance = 35;
    return s;
}

// The root carries the behaviour, movement and network parts, while the visible figure hangs below
// "model". The pose can therefore tilt or drop the figure without moving the root.
engine::GameObject* BuildZombie(engine::Context& ctx, const ZombieKind& k) {
    ZombieLooks& l = Looks(ctx);
    const auto& skin = l.skin[k.name];
    const auto& clothes = l.clothes[k.name];
    const bool crawler = k.name == std::string(kZombieCrawler);
    engine::GameObject* root = ctx.CreateGameObject(k.name);
    root->SetTag("Zombie");

    // The figure, a standing one about 1.75 tall at scale 1. Limbs hang from pivots at the
    // shoulder and the hip so the pose swings them from there.
    engine::GameObject* model = FigurePart(ctx, root, "model", {});
    auto limb = [&](engine::GameObject* parent, const char* name, engine::Vector3 pivot, engine::Vector3 along,
                    engine::Vector3 scale, const std::shared_ptr<engine::Material>& mat) {
        engine::GameObject* p = FigurePart(ctx, parent, name, pivot);
        // The capsule lies along its Y: turn it onto `along`.
        const engine::Vector3 euler = along.z != 0 ? engine::Vector3{along.z > 0 ? 90.0f : -90.0f, 0, 0} : engine::Vector3{};
        // The limb mesh is 0.9 long, so an offset of 0.45 times the length scale puts its near end
        // at the pivot. A walker's arm with scale 1.3 is 1.17 long and its centre lies 0.585 out.
        Mesh(FigurePart(ctx, p, "mesh", along * 0.45f * scale.y, euler, scale), l.limb, mat);
    };
    if (crawler) {
        // On its belly, head up, dragging itself on its arms.
        engine::GameObject* torso = FigurePart(ctx, model, "torso", {0, 0.38f, 0});
        // Turned flat, the capsule has a radius of 0.45 * 0.8 = 0.36. With the torso at 0.38 its
        // belly clears the ground by 0.02.
        Mesh(FigurePart(ctx, torso, "torsoMesh", {}, {90, 0, 0}, {0.8f, 0.5f, 0.8f}), l.crawlBody, clothes);
        engine::GameObject* head = FigurePart(ctx, torso, "head", {0, 0.12f, 0.8f}, {-15, 0, 0}, {0.48f, 0.48f, 0.48f});
        Mesh(head, l.head, skin);
        // The eyes are children of the scaled head, so these offsets are in head units. They lie
        // about 0.49 from the centre of a sphere of radius 0.5, so the eyes stick out a little at
        // whatever head size.
        for (float x : {-0.16f, 0.16f}) Mesh(FigurePart(ctx, head, "eye", {x, 0.1f, 0.45f}), l.eye, l.eyes);
        limb(torso, "armL", {-0.38f, -0.05f, 0.5f}, {0, 0, 1}, {1.1f, 1.0f, 1.1f}, skin);
        limb(torso, "armR", {0.38f, -0.05f, 0.5f}, {0, 0, 1}, {1.1f, 1.0f, 1.1f}, skin);
        limb(model, "legL", {-0.2f, 0.25f, -0.55f}, {0, 0, -1}, {1.3f, 1.0f, 1.3f}, clothes);
        limb(model, "legR", {0.2f, 0.25f, -0.55f}, {0, 0, -1}, {1.3f, 1.0f, 1.3f}, clothes);
    } else {
        // Height and width scale separately from the walker, for whom both factors are 1. The
        // brute gets s = 2.40 / 1.75, about 1.37, and w = 0.60 / 0.40 = 1.5.
        const float s = k.height / 1.75f;
        const float w = k.radius / 0.40f;
        engine::GameObject* torso = FigurePart(ctx, model, "torso", {0, 0.9f * s, 0}, {10, 0, 0});
        Mesh(FigurePart(ctx, torso, "torsoMesh", {0, 0.28f * s, 0}, {}, {0.75f * w, 0.4f * s, 0.55f * w}), l.body, clothes);
        engine::GameObject* head = FigurePart(ctx, torso, "head", {0, 0.7f * s, 0.08f}, {}, {0.36f * s, 0.34f * s, 0.36f * s});
        Mesh(head, l.head, skin);
        for (float x : {-0.17f, 0.17f}) Mesh(FigurePart(ctx, head, "eye", {x, 0.08f, 0.45f}), l.eye, l.eyes);
        // Arms held out in front, as zombies do.
        limb(torso, "armL", {-0.38f * w, 0.5f * s, 0.05f}, {0, 0, 1}, {1.2f * w, 1.3f * s, 1.2f * w}, skin);
        limb(torso, "armR", {0.38f * w, 0.5f * s, 0.05f}, {0, 0, 1}, {1.2f * w, 1.3f * s, 1.2f * w}, skin);
        // The hip is at 0.9 * s and the leg is 0.9 * s long, so the feet meet the ground at any
        // height. The legs hang from the model, not the torso, which keeps them clear of the
        // torso's lean and roll.
        limb(model, "legL", {-0.17f * w, 0.9f * s, 0}, {0, -1, 0}, {1.4f * w, s, 1.4f * w}, clothes);
        limb(model, "legR", {0.17f * w, 0.9f * s, 0}, {0, -1, 0}, {1.4f * w, s, 1.4f * w}, clothes);
    }

    auto* mover = root->AddComponent<engine::CharacterController>();
    mover->SetHeight(k.height);
    mover->SetRadius(k.radius);
    // Half the height up, so the capsule's bottom is at the root's origin and a zombie placed on a
    // ground point stands on it.
    mover->SetCenter({0, k.height / 2, 0});
    auto* agent = root->AddComponent<engine::NavMeshAgent>();
    agent->SetSpeed(k.speed);
    agent->SetAcceleration(12);
    agent->SetAngularSpeed(360);
    agent->SetRadius(k.radius);
    agent->SetHeight(k.height);
    // Has to stay below the reach, or the zombie would halt before it could strike. The walker
    // stops at 0.96 with a reach of 1.6, the brute at 1.32 with 2.2.
    agent->SetStoppingDistance(k.reach * 0.6f);

    auto* view = root->AddComponent<engine::NetworkView>();
    auto* sync = root->AddComponent<SyncMove>();
    // The root turns about Y alone; the leaning and falling are done by the pose on the parts
    // below it, so the other two angles need no sending.
    sync->syncRotX = false;
    sync->syncRotZ = false;
    view->Observe(sync);

    auto* animator = root->AddComponent<engine::Animator>();
    if (const auto& c = l.controllers[k.name]) animator->SetController(c);
    root->AddComponent<engine::ProceduralPose>(l.poses[k.name]);

    auto* z = root->AddComponent<InvZombie>();
    z->kind = k.name;
    z->hp = z->maxHp = k.hp;
    z->damagePerAttack = k.damage;
    z->attackDist = k.reach;
    z->bodyHeight = k.height;
    // The walker moves at 4.0 without a walkable mesh against 3.2 with its agent; the other kinds
    // use the table's speed for both.
    z->walkSpeed = k.name == std::string(kZombieWalker) ? 4.0f : k.speed;
    z->animator = animator;
    z->agent = agent;
    z->characterController = mover;
    const engine::ClipLibrary& clips = engine::AudioSystem::Of(ctx).clips();
    engine::AudioSource* voice = Emitter(*root);
    voice->pitch = k.groanPitch;
    z->myVoiceAudio = voice;
    engine::AudioSource* hit = Emitter(*root);
    hit->clip = clips.Find(kZombieHitClip);
    hit->pitch = k.groanPitch;
    z->hitAudio = hit;
    z->groanSound = clips.Find(kGroanClip);
    z->dieSound = clips.Find(kZombieDieClip);
    // Sits on the root beside the animator and passes the strike event from MakeController on to
    // this zombie.
    root->AddComponent<BotAnimEvents>()->myBot = z;
    root->AddComponent<DamageReciver2>();
    return root;
}

}  // namespace

const ZombieKind& ZombieKindOf(int index) {
    constexpr int n = static_cast<int>(std::size(kKinds));
    // Out-of-range indices are clamped to the table: -1 gives the walker, 4 and above the brute.
    return kKinds[index < 0 ? 0 : index >= n ? n - 1 : index];
}

engine::GameObject* BuildZombieOfKind(engine::Context& ctx, int index) { return BuildZombie(ctx, ZombieKindOf(index)); }

// Compares with kZombieKinds, a list separate from kKinds, so a new kind has to be entered in both
// to be built and recognised.
bool IsZombieTemplate(std::string_view templateName) {
    if (templateName == kZombieFigure) return true;
    return std::any_of(kZombieKinds.begin(), kZombieKinds.end(), [&](const char* k) { return templateName == k; });
}

void RegisterZombieTemplates(engine::Context& ctx) {
    for (const ZombieKind& k : kKinds) {
        // The factory runs long after this loop, so it keeps a pointer to the table row. The table
        // lasts as long as the program, which keeps that pointer valid.
        const ZombieKind* kind = &k;
        ctx.RegisterTemplate(k.name, [kind](engine::Context& c) { return BuildZombie(c, *kind); });
        // Survival zombies are the master's; the room hands them to the next master.
        engine::SetNetworkOwnership(ctx, k.name, net::OwnershipMode::Fixed);
    }
}

}  // namespace game::zombies
