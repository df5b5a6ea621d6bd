/*
 * Builds the templates for projectiles, hit effects and the bullet hole out of simple meshes and
 * particle bursts, in code. RegisterWeaponTemplates pairs each name with a builder, a function
 * that takes the context and returns a new root object when it is called. Hit-scan bullets are a
 * GunBullet with a look attached; missiles, tank shells and the fire ball add a kinematic trigger
 * body. Looks come from one shared set of meshes and materials, filled by the first builder that
 * asks for it. Effect bursts do not start by themselves: an EffectPlayer replays them on each
 * spawn.
 */
#include "game/weapons/BulletTemplates.h"

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/weapons/WeaponsPoolManager.h"
#include "game/weapons/Grenades.h"

namespace game {

namespace {

using engine::Color;
using engine::Vector3;

// Meshes and materials every projectile of a kind shares, made on first use.
struct WeaponLooks {
    std::shared_ptr<engine::Mesh> smallSlug, bigSlug, shell, missileBody, nose, fin, ball, sausage, bun, hole;
    std::shared_ptr<engine::Material> yellow, orange, red, cyan, magenta, white, darkGrey, olive, fire, bread, meat,
        holeMat;
};

// Unlit: a tracer is as bright in a shadow as in the sun.
std::shared_ptr<engine::Material> Glow(Color c) { return engine::Material::Unlit(c); }

WeaponLooks& Looks(engine::Context& ctx) {
    WeaponLooks& l = ctx.Static<WeaponLooks>();
    // smallSlug doubles as the filled mark: it is set first below, and the function fills
    // everything else before returning. The set is shared, so changing a mesh or material at run
    // time changes it on every projectile that uses it.
    if (l.smallSlug) return l;
    l.smallSlug = engine::Mesh::Capsule(0.035f, 0.4f, 8, 3);
    l.bigSlug = engine::Mesh::Capsule(0.06f, 0.55f, 8, 3);
    l.shell = engine::Mesh::Capsule(0.09f, 0.5f, 10, 3);
    l.missileBody = engine::Mesh::Cylinder(0.09f, 0.7f, 12);
    l.nose = engine::Mesh::Cone(0.09f, 0.2f, 12);
    l.fin = engine::Mesh::Box({0.02f, 0.16f, 0.18f});
    l.ball = engine::Mesh::Sphere(0.22f, 12, 8);
    l.sausage = engine::Mesh::Capsule(0.05f, 0.42f, 8, 3);
    l.bun = engine::Mesh::RoundedBox({0.16f, 0.08f, 0.34f}, 0.04f);
    l.hole = engine::Mesh::Cylinder(0.06f, 0.004f, 12);
    l.yellow = Glow({1.0f, 0.92f, 0.35f, 1});
    l.orange = Glow({1.0f, 0.6f, 0.15f, 1});
    l.red = Glow({1.0f, 0.3f, 0.25f, 1});
    l.cyan = Glow({0.3f, 0.95f, 1.0f, 1});
    l.magenta = Glow({1.0f, 0.35f, 0.95f, 1});
    l.fire = Glow({1.0f, 0.5f, 0.1f, 1});
    l.white = engine::Material::Create({0.93f, 0.93f, 0.9f});
    l.darkGrey = engine::Material::Create({0.25f, 0.26f, 0.28f});
    l.olive = engine::Material::Create({0.42f, 0.45f, 0.25f});
    l.bread = engine::Material::Create({0.9f, 0.65f, 0.35f});
    l.meat = engine::Material::Create({0.8f, 0.3f, 0.2f});
    l.holeMat = engine::Material::Create({0.08f, 0.08f, 0.08f});
    return l;
}

// Position and angles are local to the parent. A part is only a look: it gets no collider, so the
// root alone decides what is hit.
engine::GameObject* Part(engine::Context& ctx, engine::GameObject& parent, const char* name,
                         std::shared_ptr<engine::Mesh> mesh, std::shared_ptr<engine::Material> mat, Vector3 pos = {},
                         Vector3 euler = {}) {
    engine::GameObject* go = ctx.CreateGameObject(name, &parent.transform());
    go->transform().SetLocalPosition(pos);
    go->transform().SetLocalEulerAngles(euler);
    auto* r = go->AddComponent<engine::MeshRenderer>(std::move(mesh), std::move(mat));
    r->castShadows = false;
    r->receiveShadows = false;
    return go;
}

// Capsules and cylinders stand along y; a projectile flies along z.
constexpr Vector3 kAlongZ{90, 0, 0};

// Replays the effect's bursts each time the pool hands it out.
class EffectPlayer : public engine::Component, public engine::IPoolListener {
public:
    void OnSpawned() override {
        // Clearing first removes particles left from the object's last use; Play is needed because
        // AddBurst turns playOnAwake off.
        for (engine::ParticleSystem* p : GetComponentsInChildren<engine::ParticleSystem>(true)) {
            p->Clear();
            p->Play();
        }
    }
};

// Rows are filled by position, so the order of these fields matters. {12, 5, 0.3f, 0.09f, 0.3f,
// 35, 1, ...} gives 12 particles of speed 5 living 0.3, sized 0.09 and shrinking to 0.3 of that,
// cone 35, gravity 1. A row that ends after the colours gets the cone shape.
struct Burst {
    int count;
    float speed, lifetime, size, endScale, cone, gravity;
    Color start, end;
    engine::EmitterShape shape = engine::EmitterShape::Cone;
};

engine::ParticleSystem* AddBurst(engine::GameObject& go, const Burst& b) {
    auto* p = go.AddComponent<engine::ParticleSystem>();
    p->loop = false;
    p->playOnAwake = false;
    p->duration = b.lifetime;
    // No steady rate: one burst at time 0 emits the whole count, and maxParticles equals it so
    // that none is held back.
    p->rateOverTime = 0;
    p->bursts = {{0, b.count}};
    p->maxParticles = b.count;
    p->shape = b.shape;
    p->coneAngle = b.cone;
    p->startLifetime = b.lifetime;
    p->startSpeed = b.speed;
    p->startSpeedRandom = b.speed * 0.4f;
    p->startSize = b.size;
    p->endSizeScale = b.endScale;
    p->startColor = b.start;
    p->endColor = b.end;
    p->gravityModifier = b.gravity;
    p->drag = 2;
    p->simulationSpace = engine::SimulationSpace::World;
    p->blend = engine::BlendMode::Additive;
    return p;
}

// The builder keeps its own copy of the bursts but only the pointer to the name, so the name must
// live as long as the builder does.
engine::TemplateBuilder Effect(const char* name, std::vector<Burst> bursts) {
    return [name, bursts = std::move(bursts)](engine::Context& ctx) {
        engine::GameObject* root = ctx.CreateGameObject(name);
        for (const Burst& b : bursts) AddBurst(*ctx.CreateGameObject("burst", &root->transform()), b);
        root->AddComponent<EffectPlayer>();
        return root;
    };
}

engine::GameObject* BulletHole(engine::Context& ctx) {
    engine::GameObject* root = ctx.CreateGameObject(kBulletHoleTemplate);
    // Its up is the surface normal: the disk lies on the surface, just off it.
    Part(ctx, *root, "mark", Looks(ctx).hole, Looks(ctx).holeMat, {0, 0.005f, 0});
    return root;
}

struct Flight {
    float speed;
    float lifeTime;
    BulletType type;
};

// Makes the root and the projectile component T and hands back both, the root through the
// reference. T must have speed, lifeTime, type and targetLayers; the caller adds the looks.
template <class T> T* Projectile(engine::Context& ctx, engine::GameObject*& root, const char* name, const Flight& f) {
    root = ctx.CreateGameObject(name);
    auto* b = root->AddComponent<T>();
    b->speed = f.speed;
    b->lifeTime = f.lifeTime;
    b->type = f.type;
    b->targetLayers = engine::kDefaultRaycastLayers;
    return b;
}

// A hit-scan bullet: no collider, its line test decides.
engine::TemplateBuilder Gun(const char* name, Flight f, std::shared_ptr<engine::Mesh> WeaponLooks::*mesh,
                            std::shared_ptr<engine::Material> WeaponLooks::*mat) {
    // The look is passed as pointers to members and read only when the builder runs, so
    // registering a gun bullet creates no meshes.
    return [=](engine::Context& ctx) {
        engine::GameObject* root = nullptr;
        Projectile<GunBullet>(ctx, root, name, f);
        WeaponLooks& l = Looks(ctx);
        Part(ctx, *root, "look", l.*mesh, l.*mat, {}, kAlongZ);
        return root;
    };
}

// Contact projectiles ride a kinematic body with a trigger, so they meet walls as well as
// movers, and sit on "Ignore Raycast" so line tests pass through them.
template <class T> T* ContactProjectile(engine::Context& ctx, engine::GameObject*& root, const char* name,
                                        const Flight& f, float radius) {
    T* b = Projectile<T>(ctx, root, name, f);
    b->isCollider = true;
    root->SetLayer(2);
    // Kinematic without gravity, so only the projectile's own movement carries it; the trigger
    // reports contacts without pushing what it touches.
    auto* body = root->AddComponent<engine::Rigidbody>();
    body->SetKinematic(true);
    body->SetUseGravity(false);
    root->AddComponent<engine::SphereCollider>(radius)->SetTrigger(true);
    return b;
}

engine::GameObject* HotDog(engine::Context& ctx) {
    engine::GameObject* root = nullptr;
    Projectile<GunBullet>(ctx, root, "HotDogTemplate", {60, 2, BulletType::HotDog});
    WeaponLooks& l = Looks(ctx);
    // The bun is a box already long in z (0.34), so only the sausage is turned.
    Part(ctx, *root, "bun", l.bun, l.bread);
    Part(ctx, *root, "sausage", l.sausage, l.meat, {0, 0.05f, 0}, kAlongZ);
    return root;
}

engine::GameObject* Missile1(engine::Context& ctx) {
    engine::GameObject* root = nullptr;
    auto* m = ContactProjectile<Missile>(ctx, root, "Missile1Template", {30, 3, BulletType::Missile1}, 0.15f);
    m->damageRadius = 5;
    WeaponLooks& l = Looks(ctx);
    // The body is 0.7 long and centred at -0.1, so it spans z from -0.45 to 0.25: the nose sits in
    // front of that and the flame at -0.5 just behind.
    Part(ctx, *root, "body", l.missileBody, l.white, {0, 0, -0.1f}, kAlongZ);
    Part(ctx, *root, "nose", l.nose, l.red, {0, 0, 0.35f}, kAlongZ);
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* pivot = ctx.CreateGameObject("fins", &root->transform());
        // Turning the pivot by 0, 90, 180 and 270 degrees carries the same fin offset around the
        // body. The fin reaches from 0.05 to 0.21 off the axis, so its root is hidden inside the
        // 0.09 body.
        pivot->transform().SetLocalEulerAngles({0, 0, 90.0f * static_cast<float>(i)});
        Part(ctx, *pivot, "fin", l.fin, l.red, {0, 0.13f, -0.36f});
    }
    engine::GameObject* flame = ctx.CreateGameObject("flame", &root->transform());
    flame->transform().SetLocalPosition({0, 0, -0.5f});
    flame->transform().SetLocalEulerAngles({-90, 0, 0});  // up points backwards
    auto* p = flame->AddComponent<engine::ParticleSystem>();
    p->rateOverTime = 40;
    p->startLifetime = 0.25f;
    p->startSpeed = 2;
    p->startSize = 0.18f;
    p->endSizeScale = 0.2f;
    p->coneAngle = 10;
    p->startColor = {1, 0.7f, 0.2f, 1};
    p->endColor = {1, 0.2f, 0.05f, 0};
    // Particles stay where they were emitted while the missile flies on. 40 a second living 0.25 s
    // keep about 10 alive.
    p->simulationSpace = engine::SimulationSpace::World;
    p->blend = engine::BlendMode::Additive;
    return root;
}

engine::TemplateBuilder TankShell(const char* name, BulletType type, int shells) {
    return [=](engine::Context& ctx) {
        engine::GameObject* root = nullptr;
        auto* m = ContactProjectile<Missile>(ctx, root, name, {60, 3, type}, 0.15f * static_cast<float>(shells));
        m->damageRadius = 3;
        WeaponLooks& l = Looks(ctx);
        for (int i = 0; i < shells; ++i) {
            // One shell lies on the axis, two lie at -0.15 and 0.15. A third would land on the
            // second, so shells should be 1 or 2.
            const float x = shells == 1 ? 0 : (i == 0 ? -0.15f : 0.15f);
            Part(ctx, *root, "shell", l.shell, l.olive, {x, 0, 0}, kAlongZ);
            Part(ctx, *root, "tip", l.smallSlug, l.orange, {x, 0, 0.25f}, kAlongZ);
        }
        return root;
    };
}

engine::GameObject* FireBall(engine::Context& ctx) {
    engine::GameObject* root = nullptr;
    auto* m = ContactProjectile<Missile>(ctx, root, "fireBallTemplate", {25, 2, BulletType::FireBall}, 0.22f);
    m->damageRadius = 2;
    WeaponLooks& l = Looks(ctx);
    Part(ctx, *root, "ball", l.ball, l.fire);
    return root;
}

}  // namespace

void RegisterWeaponTemplates(engine::Context& ctx) {
    RegisterGrenadeTemplate(ctx);
    using L = WeaponLooks;
    ctx.RegisterTemplate("SmallBulletTemplate", Gun("SmallBulletTemplate", {120, 2, BulletType::SmallBullet}, &L::smallSlug, &L::yellow));
    ctx.RegisterTemplate("BigBulletTemplate", Gun("BigBulletTemplate", {110, 2, BulletType::BigBullet}, &L::bigSlug, &L::orange));
    ctx.RegisterTemplate("BigBullet2Template", Gun("BigBullet2Template", {110, 2, BulletType::BigBullet2}, &L::bigSlug, &L::red));
    ctx.RegisterTemplate("SciFi01Template", Gun("SciFi01Template", {90, 2, BulletType::SciFi01}, &L::bigSlug, &L::cyan));
    ctx.RegisterTemplate("SciFi02Template", Gun("SciFi02Template", {90, 2, BulletType::SciFi02}, &L::bigSlug, &L::magenta));
    ctx.RegisterTemplate("HotDogTemplate", HotDog);
    ctx.RegisterTemplate("Missile1Template", Missile1);
    ctx.RegisterTemplate("singleTankBulletTemplate", TankShell("singleTankBulletTemplate", BulletType::SingleTank1, 1));
    ctx.RegisterTemplate("doubleTankBulletTemplate", TankShell("doubleTankBulletTemplate", BulletType::DoubleTank1, 2));
    ctx.RegisterTemplate("fireBallTemplate", FireBall);

    // White at zero alpha, so the grey particles that end in it fade out.
    const Color clear{1, 1, 1, 0};
    ctx.RegisterTemplate(kBulletParticlesTemplate,
                         Effect(kBulletParticlesTemplate, {{12, 5, 0.3f, 0.09f, 0.3f, 35, 1, {1, 0.85f, 0.3f, 1}, {1, 0.4f, 0.1f, 0}}}));
    ctx.RegisterTemplate(kBloodParticlesTemplate,
                         Effect(kBloodParticlesTemplate, {{14, 3, 0.5f, 0.12f, 0.6f, 40, 1, {0.8f, 0.05f, 0.05f, 1}, {0.5f, 0, 0, 0}}}));
    const engine::EmitterShape sphere = engine::EmitterShape::Sphere;
    // Two rows: a fast flash of 30 living 0.6, and 12 slow grey particles living 1.6 that drift
    // upward on gravity -0.05. The crash in Vehicle.cpp spawns this and recycles it after
    // kExplosionTime, which would cut short a row made to live longer.
    ctx.RegisterTemplate(kMissile1ExplosionTemplate,
                         Effect(kMissile1ExplosionTemplate, {{30, 6, 0.6f, 0.9f, 2.5f, 0, 0, {1, 0.75f, 0.3f, 1}, {1, 0.2f, 0.05f, 0}, sphere},
                                                             {12, 1.5f, 1.6f, 1.2f, 3, 0, -0.05f, {0.35f, 0.33f, 0.3f, 0.8f}, clear, sphere}}));
    ctx.RegisterTemplate(kMolotovExplosionTemplate,
                         Effect(kMolotovExplosionTemplate, {{40, 3, 1.8f, 0.7f, 1.5f, 60, -0.1f, {1, 0.55f, 0.1f, 1}, {1, 0.1f, 0, 0}}}));
    ctx.RegisterTemplate(kBigBarrelBombExplosionTemplate,
                         Effect(kBigBarrelBombExplosionTemplate, {{60, 10, 0.9f, 1.6f, 3, 0, 0, {1, 0.8f, 0.35f, 1}, {1, 0.2f, 0.05f, 0}, sphere},
                                                                  {20, 2, 2.2f, 2.0f, 3, 0, -0.05f, {0.3f, 0.3f, 0.3f, 0.8f}, clear, sphere}}));
    ctx.RegisterTemplate(kBulletHoleTemplate, BulletHole);
}

}  // namespace game
