/*
 * Implements the weapons that do more than fire a plain bullet, and builds weapon scripts from
 * their data. The launchers split a shot in two: PushBullet runs on the owner, checks and spends
 * ammunition and asks the holder to relay it, and the RPC method then makes the missile or grenade
 * on the copy where it is called. The flamethrower makes no projectile and strikes along melee
 * segments, while the spawner gun throws physics objects. AddWeaponScript picks the class by name,
 * attaches its flames or decorations and fills in the data the other methods read.
 */
#include "game/weapons/SpecialWeapons.h"

#include <array>
#include <cmath>
#include <memory>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/weapons/Grenades.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace game {

namespace {

// fmod keeps the sign of its input, so -90 first stays -90 and then becomes 270. A tiny negative
// such as -1e-9 plus 360 rounds to exactly 360 as a float, which the last line turns into 0 to
// keep the range half open.
float Wrap360(float a) {
    float r = std::fmod(a, 360.0f);
    if (r < 0) r += 360.0f;
    return r >= 360.0f ? 0.0f : r;
}

// Euler degrees of a look along `dir`, each in [0, 360).
engine::Vector3 AnglesOf(engine::Vector3 dir) {
    const engine::Vector3 e = engine::Quaternion::LookRotation(dir).eulerAngles();
    return {Wrap360(e.x), Wrap360(e.y), Wrap360(e.z)};
}

// Accepts null and leaves an object alone when it is already in the wanted state, so callers can
// use it after each change of ammunition.
void SetShown(engine::GameObject* go, bool show) {
    if (go && go->activeSelf() != show) go->SetActive(show);
}

// Shared meshes and materials of the decorations and the spawner's objects, one set per context.
struct SpecialLooks {
    std::shared_ptr<engine::Mesh> nose, grenade, ball, crate, bun, sausage;
    std::shared_ptr<engine::Material> red, green, pink, wood, bread, meat;
};

// The nose mesh, made first, marks the whole set as built for this context.
SpecialLooks& Looks(engine::Context& ctx) {
    SpecialLooks& l = ctx.Static<SpecialLooks>();
    if (!l.nose) {
        l.nose = engine::Mesh::Cone(0.09f, 0.2f, 12);
        l.grenade = engine::Mesh::Sphere(0.1f, 12, 8);
        l.ball = engine::Mesh::Sphere(0.3f);
        l.crate = engine::Mesh::RoundedBox({0.5f, 0.5f, 0.5f}, 0.05f, 2);
        l.bun = engine::Mesh::Capsule(0.16f, 0.7f, 12, 4);
        l.sausage = engine::Mesh::Capsule(0.09f, 0.9f, 12, 4);
        l.red = engine::Material::Create({0.85f, 0.18f, 0.15f});
        l.green = engine::Material::Create({0.3f, 0.45f, 0.2f});
        l.pink = engine::Material::Create({1.0f, 0.45f, 0.7f});
        l.wood = engine::Material::Create({0.62f, 0.42f, 0.2f});
        l.bread = engine::Material::Create({0.93f, 0.72f, 0.4f});
        l.meat = engine::Material::Create({0.78f, 0.25f, 0.18f});
    }
    return l;
}

engine::GameObject* Decoration(engine::GameObject& weapon, const char* name, engine::Vector3 at, engine::Vector3 euler,
                               std::shared_ptr<engine::Mesh> mesh, std::shared_ptr<engine::Material> material) {
    // Made as a child of the weapon, so it moves and hides with it; `at` and `euler` are in the
    // weapon's own space.
    engine::GameObject* go = weapon.context().CreateGameObject(name, &weapon.transform());
    go->transform().SetLocalPosition(at);
    go->transform().SetLocalEulerAngles(euler);
    go->AddComponent<engine::MeshRenderer>(std::move(mesh), std::move(material));
    return go;
}

// A flame along the barrel: a long additive cone while firing, a small pilot light at rest.
engine::ParticleSystem* Flame(engine::GameObject& weapon, const char* name, engine::Vector3 at, bool attack,
                              float reach) {
    engine::GameObject* go = weapon.context().CreateGameObject(name, &weapon.transform());
    go->transform().SetLocalPosition(at);
    go->transform().SetLocalEulerAngles({90, 0, 0});  // the cone's up along the barrel
    go->SetLayer(0);  // seen by the first-person camera too, which leaves out the holder's own body
    auto* p = go->AddComponent<engine::ParticleSystem>();
    p->loop = true;
    p->playOnAwake = false;
    p->shape = engine::EmitterShape::Cone;
    // Particles already in the air stay behind in the world when the weapon turns, instead of
    // swinging round with it.
    p->simulationSpace = engine::SimulationSpace::World;
    p->blend = engine::BlendMode::Additive;
    if (attack) {
        p->rateOverTime = 90;
        p->maxParticles = 160;
        p->coneAngle = 9;
        p->radius = 0.05f;
        // Speed times the 0.45 s lifetime equals the reach before drag: a reach of 4.5 gives a
        // speed of 10. Change the lifetime below and this divisor together.
        p->startSpeed = reach / 0.45f;
        p->startSpeedRandom = 1.5f;
        p->startLifetime = 0.45f;
        p->startSize = 0.25f;
        p->endSizeScale = 5;
        p->drag = 0.6f;
        p->gravityModifier = -0.15f;  // flames rise a little
        p->startColor = {1.0f, 0.85f, 0.35f, 1};
        p->endColor = {0.9f, 0.2f, 0.05f, 0};
    } else {
        p->rateOverTime = 25;
        p->maxParticles = 20;
        p->coneAngle = 5;
        p->radius = 0.01f;
        p->startSpeed = 0.3f;
        p->startLifetime = 0.15f;
        p->startSize = 0.07f;
        p->endSizeScale = 0.4f;
        p->startColor = {0.45f, 0.7f, 1.0f, 1};
        p->endColor = {1.0f, 0.6f, 0.2f, 0};
    }
    p->Stop(true);  // it started as it woke; the weapon lights it
    // The character's weapon models draw the fire where it shows (WeaponLooks); this one only
    // tells whether the weapon burns, or the third-person view would show the fire twice.
    p->maxParticles = 0;
    return p;
}

// The body holding the weapon, which its own blows and flames pass through.
engine::GameObject& Wielder(const BaseWeaponScript& w) {
    // With no character, as on a turret or a bare weapon, the topmost object above the weapon
    // stands in as the wielder.
    if (CharacterMotor* m = w.player.get()) return m->gameObject();
    return w.transform().root().gameObject();
}

// A weapon with no pivot gets its own origin, so decorations can still be placed.
engine::Vector3 Muzzle(const WeaponData& d) { return d.bulletPivots.empty() ? engine::Vector3{} : d.bulletPivots[0]; }

}  // namespace

// ---------------------------------------------------------------- flamethrower

void FlameThrowerGun::OnEnable() {
    BaseWeaponScript::OnEnable();
    // The pilot light burns whenever the weapon is out and not firing; PushBullet puts it out and
    // StopShooting lights it again.
    if (engine::ParticleSystem* idle = fireFlameIdle.get()) idle->Play();
}

void FlameThrowerGun::OnDisable() {
    // Both flames are stopped, since the weapon can be put away in the middle of a burst without
    // StopShooting being called first.
    if (engine::ParticleSystem* attack = fireFlameAttack.get()) attack->Stop();
    if (engine::ParticleSystem* idle = fireFlameIdle.get()) idle->Stop();
}

void FlameThrowerGun::PushBullet() {
    engine::ParticleSystem* attack = fireFlameAttack.get();
    // PushBullet repeats while the trigger is held, so the flame is started only when it is not
    // already burning; restarting it on each call would make it flicker.
    if (attack && !attack->isPlaying()) {
        if (engine::ParticleSystem* idle = fireFlameIdle.get()) idle->Stop(true);
        attack->Play();
    }
    isShooting = true;
    if (CharacterMotor* m = player.get()) {
        ++m->shotsFired;
        GetCharacterEvents(context()).WeaponFired.Raise(m, ID());
    }
    const engine::Transform& t = transform();
    // Forward and side tests share attackDist, so the fan reaches equally far ahead in all four
    // segments and differs only in the sideways offset.
    const auto segments =
        BaseMeleeWeapon::Segments(t.position(), t.forward(), t.right(), t.up(), attackDist, attackDist, kSideOffset);
    // Every copy tests its own flame; the owner's alone hurts, as a gun bullet's original does.
    const float damage = isMine() ? static_cast<float>(data.bulletDamage) : 0.0f;
    // StrikeAlong skips zero damage but still returns the receiver it touched, so lastBurnt_ is
    // filled on copies that hurt nobody. It becomes null when the flame meets a wall or nothing.
    lastBurnt_ = StrikeAlong(context(), segments, damage, parentViewID(), &Wielder(*this));
}

void FlameThrowerGun::StopShooting() {
    BaseWeaponScript::StopShooting();
    if (engine::ParticleSystem* attack = fireFlameAttack.get()) attack->Stop();
    // The call can come while the weapon is being put away, and the pilot light must not be lit on
    // a hidden weapon.
    if (engine::ParticleSystem* idle = fireFlameIdle.get(); idle && gameObject().activeInHierarchy()) idle->Play();
}

// ---------------------------------------------------------------- launchers

IShootable* LauncherGun::Holder() const {
    // The holder relays shots to the other members. A character comes first, then whatever object
    // was set as the delegate; null means nobody can relay, and the callers give up before
    // spending a round.
    if (CharacterMotor* m = player.get()) return m;
    return dynamic_cast<IShootable*>(shootRPCDelegate.get());
}

bool LauncherGun::DryFire() {
    // True means the magazine is empty and the shot is over. Callers test isMine() before it, so
    // copies on other members neither click nor count a dry fire.
    if (ammo > 0) return false;
    if (engine::AudioSource* s = shootSound.get()) {
        // Stopping the source first lets the click be heard even while the last shot's sound is
        // still running.
        s->Stop();
        if (!s->isPlaying()) PlayClip(data.dryFireSound, true);
    }
    ++dryFires;
    ShowAmmo();
    return true;
}

// Called from the replay methods and not from PushBullet, so a shot is counted on each copy that
// shows it, and once on the owner.
void LauncherGun::Fired() {
    if (CharacterMotor* m = player.get()) {
        ++m->shotsFired;
        GetCharacterEvents(context()).WeaponFired.Raise(m, ID());
    }
}

void MiniRPG::PushBullet() {
    if (!isMine() || DryFire()) return;
    IShootable* holder = Holder();
    // Checked before the ammunition is touched: without a holder or a muzzle the round is kept.
    if (!holder || data.bulletPivots.empty()) return;  // nobody to relay the shot: nothing leaves
    isShooting = true;
    const engine::Vector3 from = transform().TransformPoint(data.bulletPivots[0]);
    engine::Vector3 dir = transform().forward();
    // Aims from the muzzle to the aim point, so the missile arrives there although it starts
    // beside the line of sight. A point within 0.001 of the muzzle gives no usable direction, and
    // the weapon's forward is kept.
    if (hasAimPoint && (aimPoint - from).sqrMagnitude() > 1e-6f) dir = aimPoint - from;
    --ammo;  // before the replay, so this copy's barrel shows what is left
    holder->PushBulletForRPC(from, AnglesOf(dir), 0);
    ShowAmmo();
}

void MiniRPG::ShootFromRPC(engine::Vector3 pos, engine::Vector3 rot) {
    engine::AudioSource* s = shootSound.get();
    // Read before the base call, which may change the state of the sound. A shot that arrives
    // while the last one is still sounding then starts the clip afresh, unless the sound is a
    // loop.
    const bool wasPlaying = s && s->isPlaying();
    // The base call has to come before the damage is set, as currentBullet refers to the missile
    // it makes; the reference may be empty if none was made.
    BaseWeaponScript::ShootFromRPC(pos, rot);
    // The replayed missile carries this weapon's damage, not what its pooled instance held last.
    if (BaseBulletScript* b = currentBullet.get()) b->damage = static_cast<float>(data.bulletDamage);
    if (wasPlaying && !data.isLoopSound) PlayClip(data.shootSound, true);
    // The ammunition was already lowered on the owner, so firing the last round empties the barrel
    // here.
    SetShown(missileInBarrel.get(), ammo > 0);
    Fired();
}

void GrenadeGun::StartShooting(float strength) {
    context().log().Debug("StartShooting grenade {}", strength);
    // An infinite or NaN strength becomes 0, so it cannot spread into later sums.
    holdStrength = std::isfinite(strength) ? strength : 0.0f;
    BaseWeaponScript::StartShooting(strength);
}

void GrenadeGun::PushBullet() {
    context().log().Debug("Push grenade {}", holdStrength);
    if (!isMine() || DryFire()) return;
    IShootable* holder = Holder();
    // A dynamic_cast of null gives null, so casting before the holder is checked does no harm.
    auto* thrower = dynamic_cast<IIShootableThrowable*>(holder);
    if (!holder) return;
    isShooting = true;
    // The strength is the fixed kStrength, so how the trigger was pressed has no effect on this
    // launcher's range.
    if (thrower && !data.bulletPivots.empty())
        thrower->ThrowBulletForRPC(transform().TransformPoint(data.bulletPivots[0]), transform().eulerAngles(), kStrength);
    --ammo;  // a launcher without a muzzle still spends the round
    ShowAmmo();
}

namespace {

// Makes one grenade on this copy and launches it, or returns null when there is no pool manager or
// it yields no grenade. With `contactFuse` it goes off on touch as well as by its timer.
ArmGrenade* LaunchGrenade(BaseWeaponScript& gun, engine::Vector3 pos, engine::Vector3 rot, float strength,
                          bool contactFuse) {
    WeaponsPoolManager* pool = WeaponsPoolManager::instance(gun.context());
    if (!pool) return nullptr;
    auto* g = pool->CreateBullet<ArmGrenade>(gun.data.bulletType, pos, engine::Quaternion::Euler(rot), gun.parentViewID(),
                                            gun.isMine());
    if (!g) return nullptr;
    // Set after CreateBullet, because a spawn clears the thrower, and before Throw, so the grenade
    // never flies without one.
    g->parentNetworkView = gun.parentNetworkView;
    if (contactFuse) {
        // The component stays on a pooled grenade, so it is looked for before one is added; a
        // second copy would answer the same collision twice. It disarms itself when it fires and
        // must be armed again for each launch.
        auto* fuse = g->GetComponent<ContactFuse>();
        if (!fuse) fuse = g->gameObject().AddComponent<ContactFuse>();
        fuse->armed = true;
    }
    // Comes last, since the spawn resets the speed and the flight follows the direction the body
    // already has.
    g->Throw(strength);
    return g;
}

}  // namespace

void GrenadeGun::ThrowFromRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) {
    // A clip that is still playing is left to finish, so quick shots do not cut each other off.
    if (engine::AudioSource* s = shootSound.get(); s && !s->isPlaying()) PlayClip(data.shootSound, true);
    LaunchGrenade(*this, pos, rot, strength, true);
    Fired();
}

void ArmGrenadeLauncher::StartShooting(float strength) {
    holdStrength = std::isfinite(strength) ? strength : 0.0f;
    BaseWeaponScript::StartShooting(strength);
}

void ArmGrenadeLauncher::PushBullet() {
    if (!isMine() || DryFire()) return;
    IShootable* holder = Holder();
    auto* thrower = dynamic_cast<IIShootableThrowable*>(holder);
    if (!holder) return;
    isShooting = true;
    // The strength becomes a launch speed of 5 plus 9 times itself: 0 gives 5, 0.5 gives 9.5 and 1
    // gives 14. Even the weakest throw therefore leaves the hand.
    if (thrower && !data.bulletPivots.empty())
        thrower->ThrowBulletForRPC(transform().TransformPoint(data.bulletPivots[0]), transform().eulerAngles(),
                                   holdStrength * 9 + 5);
    --ammo;
    // The grenade shown in the hand goes away with the last round and returns in OnFindAmmo.
    SetShown(grenadeBulletPlaceholder.get(), ammo > 0);
    ShowAmmo();
    holder->StopShooting();  // one throw per press
}

void ArmGrenadeLauncher::ThrowFromRPC(engine::Vector3 pos, engine::Vector3 rot, float strength) {
    if (engine::AudioSource* s = shootSound.get(); s && !s->isPlaying()) PlayClip(data.shootSound, true);
    // No contact fuse is added, so a hand grenade can bounce before its 3 s timer from
    // ArmGrenade::OnEnable sets it off.
    LaunchGrenade(*this, pos, rot, strength, false);  // the template's fuse
    Fired();
}

bool ArmGrenadeLauncher::OnFindAmmo() {
    const bool took = BaseWeaponScript::OnFindAmmo();
    // Read after the base call, which may have raised the ammunition; the grenade in hand follows
    // the new count whether or not anything was taken.
    SetShown(grenadeBulletPlaceholder.get(), ammo > 0);
    return took;
}

void ContactFuse::OnCollisionEnter(const engine::Collision& c) {
    if (!armed) return;
    // Pickups and zones are triggers and must not set a grenade off in the air.
    if (c.collider && c.collider->isTrigger()) return;
    if (auto* g = GetComponent<ArmGrenade>(); g && !g->exploded()) {
        // Disarmed before the blast, so further contacts caused by it find the fuse already spent.
        // The grenade's own exploded() test covers the case where its timer was faster.
        armed = false;
        g->Explode();
    }
}

// ---------------------------------------------------------------- spawner gun

void SpawnerGun::PushBullet() {
    if (data.bulletPivots.empty()) return;
    const engine::Vector3 at = transform().TransformPoint(data.bulletPivots[0]);
    const engine::Quaternion rot = transform().rotation();
    // An empty name is treated like an unknown template: it is logged and nothing is fired.
    engine::GameObject* go = currentSpawnBullet.empty() ? nullptr : context().Instantiate(currentSpawnBullet, at, rot);
    if (!go) {
        context().log().Warn("spawner gun: no template \"{}\"", currentSpawnBullet);
        return;
    }
    auto* body = go->GetComponent<engine::Rigidbody>();
    if (!body) {
        context().log().Warn("spawner gun: \"{}\" has no rigid body", currentSpawnBullet);
        // The object already exists at this point, so it is removed again; otherwise each pull of
        // the trigger would leave one hanging at the muzzle.
        context().Destroy(go);
        return;
    }
    const engine::Vector3 f = rot * engine::Vector3::forward();
    // An impulse divided by the mass gives the change of speed, so multiplying by the mass makes
    // every object leave equally fast: the 0.5 hot dog and the 3 crate both gain `accel`.
    body->AddForce(f * body->mass() * accel, engine::ForceMode::Impulse);
    // A random turn about the line of flight, either way: a random value of 0.75 gives 0.25, and
    // 0.25 gives -0.25.
    body->AddTorque(f * (context().random().value() - 0.5f), engine::ForceMode::Impulse);
    lastSpawned_ = go;
    isShooting = true;
    if (!data.shootSound.empty()) PlayClip(data.shootSound, true);
    context().log().Debug("psht go");
    if (CharacterMotor* m = player.get()) {
        ++m->shotsFired;
        GetCharacterEvents(context()).WeaponFired.Raise(m, ID());
    }
}

// ---------------------------------------------------------------- building

bool IsWeaponScript(const std::string& name) {
    // Has to list the names AddWeaponScript knows. That function falls back to BaseWeaponScript
    // for any other name, so a missing entry would show up here and not there. The match is exact,
    // and an empty name is not a script.
    static constexpr std::array<const char*, 13> kNames = {
        "BaseWeaponScript", "SyncShootGun", "BaseMeleeWeapon", "Chainsaw", "BoxingGloves", "MeleeSword",
        "FlameThrowerGun", "MiniRPG", "GrenadeGun", "ArmGrenadeLauncher", "MLRSGun", "MissileTurretGun", "TankGun"};
    if (name == "SpawnerGun") return true;
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// Adds the script named in the data and returns it, never null. An empty name gives a plain melee
// weapon when the data says melee, and otherwise the base gun, as does an unknown name.
BaseWeaponScript* AddWeaponScript(engine::GameObject& go, const WeaponData& d) {
    const std::string& s = d.script;
    BaseWeaponScript* w = nullptr;
    SpecialLooks* looks = nullptr;
    if (s == "Chainsaw") w = go.AddComponent<Chainsaw>();
    else if (s == "BoxingGloves") w = go.AddComponent<BoxingGloves>();
    else if (s == "MeleeSword") {
        // MeleeSword is just a marker, so the striking is done by the melee script added next to
        // it, which is the one returned.
        w = go.AddComponent<BaseMeleeWeapon>();
        go.AddComponent<MeleeSword>();
    } else if (s == "BaseMeleeWeapon" || (s.empty() && d.melee)) w = go.AddComponent<BaseMeleeWeapon>();
    else if (s == "FlameThrowerGun") {
        auto* f = go.AddComponent<FlameThrowerGun>();
        f->fireFlameAttack = Flame(go, "fireFlameAttack", Muzzle(d), true, f->attackDist);
        f->fireFlameIdle = Flame(go, "fireFlameIdle", Muzzle(d), false, f->attackDist);
        // OnEnable lights the pilot through fireFlameIdle, which was empty until the line above. A
        // weapon that is already active would stay unlit without this.
        if (go.activeInHierarchy()) f->fireFlameIdle->Play();
        w = f;
    } else if (s == "MiniRPG") {
        auto* r = go.AddComponent<MiniRPG>();
        looks = &Looks(go.context());
        r->missileInBarrel = Decoration(go, "missileInBarrel", Muzzle(d), {90, 0, 0}, looks->nose, looks->red);
        w = r;
    } else if (s == "GrenadeGun") w = go.AddComponent<GrenadeGun>();
    else if (s == "ArmGrenadeLauncher") {
        auto* a = go.AddComponent<ArmGrenadeLauncher>();
        looks = &Looks(go.context());
        a->grenadeBulletPlaceholder = Decoration(go, "grenadeBulletPlaceholder", Muzzle(d), {}, looks->grenade, looks->green);
        w = a;
    } else if (s == "MLRSGun") w = go.AddComponent<MLRSGun>();
    else if (s == "MissileTurretGun") w = go.AddComponent<MissileTurretGun>();
    else if (s == "TankGun") w = go.AddComponent<TankGun>();
    else if (s == "SyncShootGun") w = go.AddComponent<SyncShootGun>();
    else if (s == "SpawnerGun") {
        auto* g = go.AddComponent<SpawnerGun>();
        // The names must be the ones registered in RegisterSpecialWeaponTemplates, as PushBullet
        // instantiates by name.
        g->bullets = {kSpawnBallTemplate, kSpawnCrateTemplate, kSpawnHotDogTemplate};
        g->currentSpawnBullet = kSpawnHotDogTemplate;
        w = g;
    } else w = go.AddComponent<BaseWeaponScript>();
    // The data arrives after the component is added, so code that runs during AddComponent cannot
    // rely on it yet.
    w->data = d;
    // A damage of zero in the data means not given, and the melee default of 12 stays.
    if (auto* m = dynamic_cast<BaseMeleeWeapon*>(w); m && d.bulletDamage > 0) m->damagePerHit = static_cast<float>(d.bulletDamage);
    return w;
}

namespace {

// The common part of the spawner's objects. The rigid body is required, since
// SpawnerGun::PushBullet destroys anything without one; the builders add the collider and the
// looks.
engine::GameObject* SpawnBody(engine::Context& ctx, const char* name, float mass) {
    engine::GameObject* root = ctx.CreateGameObject(name);
    root->AddComponent<GravityBullet>();
    auto* body = root->AddComponent<engine::Rigidbody>();
    body->SetMass(mass);
    return root;
}

engine::GameObject* BuildBall(engine::Context& ctx) {
    SpecialLooks& l = Looks(ctx);
    engine::GameObject* root = SpawnBody(ctx, kSpawnBallTemplate, 1);
    root->AddComponent<engine::SphereCollider>(0.3f);
    root->AddComponent<engine::MeshRenderer>(l.ball, l.pink);
    return root;
}

engine::GameObject* BuildCrate(engine::Context& ctx) {
    SpecialLooks& l = Looks(ctx);
    engine::GameObject* root = SpawnBody(ctx, kSpawnCrateTemplate, 3);
    root->AddComponent<engine::BoxCollider>(engine::Vector3{0.5f, 0.5f, 0.5f});
    root->AddComponent<engine::MeshRenderer>(l.crate, l.wood);
    return root;
}

engine::GameObject* BuildHotDog(engine::Context& ctx) {
    SpecialLooks& l = Looks(ctx);
    engine::GameObject* root = SpawnBody(ctx, kSpawnHotDogTemplate, 0.5f);
    // One box stands for the whole hot dog, and the buns and sausage below are children without
    // colliders. Its long side runs along z, which is why the upright capsules are turned 90
    // degrees about x.
    root->AddComponent<engine::BoxCollider>(engine::Vector3{0.34f, 0.3f, 0.9f});
    for (float x : {-0.1f, 0.1f}) {
        engine::GameObject* bun = ctx.CreateGameObject("bun", &root->transform());
        bun->transform().SetLocalPosition({x, 0, 0});
        bun->transform().SetLocalEulerAngles({90, 0, 0});
        bun->AddComponent<engine::MeshRenderer>(l.bun, l.bread);
    }
    engine::GameObject* sausage = ctx.CreateGameObject("sausage", &root->transform());
    sausage->transform().SetLocalPosition({0, 0.08f, 0});
    sausage->transform().SetLocalEulerAngles({90, 0, 0});
    sausage->AddComponent<engine::MeshRenderer>(l.sausage, l.meat);
    return root;
}

}  // namespace

// Must run before a spawner gun fires in this context; until then its shots end in the missing
// template warning.
void RegisterSpecialWeaponTemplates(engine::Context& ctx) {
    ctx.RegisterTemplate(kSpawnBallTemplate, BuildBall);
    ctx.RegisterTemplate(kSpawnCrateTemplate, BuildCrate);
    ctx.RegisterTemplate(kSpawnHotDogTemplate, BuildHotDog);
}

}  // namespace game
