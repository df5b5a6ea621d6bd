/*
 * Carries thrown and placed explosives from launch to blast and builds the templates they are
 * spawned from. A body is reset as it spawns or is enabled, is given a thrower and a speed, and is
 * later set off by a named timer, a collision or a trigger. Every way of exploding goes through
 * GoOff, which lets the first one pass; the effect, the damage and the putting away follow. The
 * view in parentNetworkView decides whether this member deals damage, so it must be set after the
 * spawn that clears it. A broken fire bottle hands over to a GroundFire, which burns on as a timed
 * sequence.
 */
#include "game/weapons/Grenades.h"

#include "engine/audio/Audio.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterMotor.h"
#include "game/core/Match.h"
#include "game/weapons/Explosives.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace game {

// Gives null when there is no match, no local character or no view on that character. The placed
// items then leave parentNetworkView as it was, and with no thrower set their blast is shown but
// hurts nobody.
engine::NetworkView* LocalPlayerView(engine::Context& ctx) {
    IMatch* match = CurrentMatch(ctx);
    engine::GameObject* me = match ? match->LocalCharacterObject() : nullptr;
    return me ? me->GetComponent<engine::NetworkView>() : nullptr;
}

// ---------------------------------------------------------------- BaseGrenade

void BaseGrenade::OnSpawn() {
    // Runs before the launcher sets the thrower and calls Throw. Done later, these resets would
    // wipe out both the new thrower and the launch speed.
    exploded_ = false;
    parentNetworkView.Reset();
    if (auto* body = GetComponent<engine::Rigidbody>()) {
        // A reused body still has the speed and spin of its last flight, which would add to how
        // the next one looks and lands.
        body->SetVelocity({});
        body->SetAngularVelocity({});
    }
}

// Repeats part of OnSpawn for bodies that are switched on without a pool spawn. A mine that was
// put away with SetActive(false) could otherwise never go off again, since GoOff refuses an
// exploded body.
void BaseGrenade::OnEnable() { exploded_ = false; }

// A body sent back to the pool keeps no fuse of its last flight.
void BaseGrenade::OnDisable() { CancelInvoke(kExplodeCall); }

// The timer calls the virtual Explode, so a derived body's own blast runs. Timers share the name
// kExplodeCall, which lets GoOff and OnDisable cancel them without knowing who armed them.
void BaseGrenade::ArmFuse(float seconds) { Invoke(kExplodeCall, seconds, [this] { Explode(); }); }

// Sets the speed outright instead of adding to it, so the body must already be turned the way it
// should fly. Without a rigid body the call does nothing.
void BaseGrenade::Throw(float strength) {
    if (auto* body = GetComponent<engine::Rigidbody>()) body->SetVelocity(transform().forward() * strength);
}

float BaseGrenade::DamageAt(float distance) const { return BlastDamageAt(damage, damageRadius, distance); }

// The reference is looked up at the moment of asking, so a thrower who has left the match by the
// time of the blast yields false and the body hurts nobody.
bool BaseGrenade::DealsDamage() const {
    const engine::NetworkView* thrower = parentNetworkView.get();
    return thrower && thrower->isMine();
}

bool BaseGrenade::GoOff() {
    // An inactive body is refused as well: it may already be back in the pool when a late call
    // arrives, and going off there would recycle it a second time.
    if (exploded_ || !gameObject().activeInHierarchy()) return false;
    exploded_ = true;
    // Two fuses (or a fuse and a contact) must not set it off twice.
    CancelInvoke(kExplodeCall);
    // The caller that gets true must finish the job by putting the body away; every later caller
    // gets false and must leave at once.
    return true;
}

// The plain form has no effect or damage and just returns the body to the pool. Derived bodies
// replace it but keep the same GoOff test as their first step.
void BaseGrenade::Explode() {
    if (GoOff()) OnRecycle();
}

// A contact counts only while the thrower is known, so a body that has not been given one yet, or
// whose thrower is gone, waits for its timer instead.
void BaseGrenade::OnCollisionEnter(const engine::Collision&) {
    if (explodeOnContact && parentNetworkView.get()) Explode();
}

void BaseGrenade::DamageInRadius() { DamageInRadiusFrom(transform().position()); }

void BaseGrenade::DamageInRadiusFrom(engine::Vector3 at) {
    // The thrower's member speaks for the body: every other member's copy is for show.
    if (!DealsDamage()) return;
    // DealsDamage has just proved the thrower's view is there, so it can be used without another
    // test. Moving this line above that check would break on a body with no thrower.
    const int from = parentNetworkView->viewID();
    // Damage depends on each receiver's distance from the blast, and a result of zero or less is
    // dropped, so receivers never get an empty hit.
    for (const BlastHit& h : ReceiversInRadius(context(), at, damageRadius))
        if (const float dmg = DamageAt(h.distance); dmg > 0) h.receiver->Damage(dmg, from);
    // Comes after the early return, so loose bodies are pushed by the thrower's member alone, like
    // the damage.
    PushBodiesInRadius(context(), at, damageRadius);
}

// Has no thrower test, so every member that runs the blast sees and hears it. A missing pool
// manager costs the effect but not the sound, and a missing clip is passed over.
void BaseGrenade::ShowBoom(BulletType kind, engine::Vector3 at) {
    if (WeaponsPoolManager* pools = WeaponsPoolManager::instance(context()))
        pools->ShowBulletHitFX(at, engine::Vector3::up(), kind);
    engine::AudioSystem& audio = engine::AudioSystem::Of(context());
    if (engine::ClipPtr clip = audio.clips().Find(kExplosionClip)) audio.PlayClipAtPoint(clip, at);
}

// ---------------------------------------------------------------- ArmGrenade

// Each spawn from the pool (and each placement of a mine or a bomb) lights a new fuse.
void ArmGrenade::OnEnable() {
    BaseGrenade::OnEnable();
    ArmFuse(kFuse);
}

void ArmGrenade::Explode() {
    // GoOff has to come first, as it also cancels the timers. The recycle comes last because the
    // effect and the damage still read the body's position.
    if (!GoOff()) return;
    ShowBoom(BulletType::Grenade, transform().position());
    DamageInRadius();
    OnRecycle();
}

// ---------------------------------------------------------------- BigBarrelBomb

void BigBarrelBomb::Start() {
    // Stands the barrel upright whatever way it was turned when placed or thrown.
    transform().SetRotation(engine::Quaternion::identity());
    ArmFuse(lifeTime);
}

// The strength asked for is ignored: a barrel always leaves at 15 units per second.
void BigBarrelBomb::Throw(float) { BaseGrenade::Throw(15); }

void BigBarrelBomb::Explode() {
    if (!GoOff()) return;
    ShowBoom(BulletType::BigBarrelBomb, transform().position());
    DamageInRadius();
    DestroyInRadius();
    OnRecycle();
}

// ---------------------------------------------------------------- MegaBombItem

void MegaBombItem::Start() {
    // The placer's member owns the bomb and speaks for its damage.
    auto* view = GetComponent<engine::NetworkView>();
    // Other members leave the thrower unset, so DealsDamage is false for them and their copy of
    // the bomb is for show.
    if (view && view->isMine())
        if (engine::NetworkView* placer = LocalPlayerView(context())) parentNetworkView = placer;
    ArmFuse(lifeTime);
}

// The effect comes before the ownership split, so all members show it. After that a copy owned
// elsewhere just hides, while the owner, or a bomb with no view at all, goes on to the damage and
// the removal.
void MegaBombItem::Explode() {
    if (!GoOff()) return;
    ShowBoom(BulletType::BigBarrelBomb, transform().position());
    DestroyInRadius();
    auto* view = GetComponent<engine::NetworkView>();
    if (view && !view->isMine()) {
        gameObject().SetActive(false);  // its owner removes it for everyone
        return;
    }
    // Must come before the removal below, since it reads the bomb's position and its thrower.
    DamageInRadius();
    engine::NetworkService* net = engine::GetNetwork(context());
    // A bomb with a view id was made over the network and is removed there for all members. With
    // id 0, no view or no network service, a local destroy is enough.
    if (view && view->viewID() != 0 && net) net->Destroy(&gameObject());
    else context().Destroy(&gameObject());
}

// ---------------------------------------------------------------- GroundMine

void GroundMine::Start() {
    auto* view = GetComponent<engine::NetworkView>();
    if (view && view->isMine())
        if (engine::NetworkView* placer = LocalPlayerView(context())) parentNetworkView = placer;
}

// Any object with a live damage receiver sets the mine off, the placer's own character included.
// Components already marked for destruction do not count.
void GroundMine::OnTriggerEnter(engine::Collider& other) {
    for (const auto& comp : other.gameObject().components())
        if (!comp->destroyPending() && dynamic_cast<IDamageReciver*>(comp.get())) {
            Explode();
            // Leaves the loop right after the blast, because the damage may change the component
            // list being walked.
            return;
        }
}

void GroundMine::Explode() {
    if (!GoOff()) return;
    ShowBoom(BulletType::Grenade, transform().position());
    DamageInRadius();
    gameObject().SetActive(false);  // a placed mine has no pool: it is only put away here
}

// ---------------------------------------------------------------- MolotovBullet

void MolotovBullet::Throw(float) {
    // The strength passed in is ignored in favour of kSpeed. The spin is an impulse on top and
    // affects how the bottle tumbles, not where it is heading.
    BaseGrenade::Throw(kSpeed);
    if (auto* body = GetComponent<engine::Rigidbody>()) body->AddTorque(kSpin, engine::ForceMode::Impulse);
}

void MolotovBullet::OnCollisionEnter(const engine::Collision&) {
    if (!GoOff()) return;
    // Position, ownership and view id are copied before OnRecycle, so the blast and the fire below
    // do not depend on where the returned body is or who holds it next.
    const engine::Vector3 at = transform().position();
    ShowBoom(BulletType::MolotovBottle, at);
    const bool mine = DealsDamage();
    const int from = mine ? parentNetworkView->viewID() : 0;
    OnRecycle();
    DamageInRadiusFrom(at);
    // The spilt fuel burns on where it broke, on every member; only the thrower's hurts.
    if (WeaponsPoolManager* pools = WeaponsPoolManager::instance(context()))
        if (engine::GameObject* go = pools->pools().Spawn(kGroundFireTemplate, at, engine::Quaternion::identity()))
            if (auto* fire = go->GetComponent<GroundFire>()) fire->Light(from, mine);
}

// ---------------------------------------------------------------- BotteBullet

void BotteBullet::Start() { ArmFuse(kFuse); }

void BotteBullet::Throw(float) {
    BaseGrenade::Throw(kSpeed);
    if (auto* body = GetComponent<engine::Rigidbody>()) body->AddTorque(kSpin, engine::ForceMode::Impulse);
}

void BotteBullet::OnCollisionEnter(const engine::Collision& c) {
    // GoOff is not called here, so the bottle stays live after a hit and its timer still ends the
    // flight. A collision without an object, or on a member that is not the thrower's, is ignored.
    if (exploded() || !c.gameObject || !DealsDamage()) return;
    for (const auto& comp : c.gameObject->components())
        if (auto* r = !comp->destroyPending() ? dynamic_cast<IDamageReciver*>(comp.get()) : nullptr) {
            r->Damage(damage, parentNetworkView->viewID());
            // One contact hurts one receiver, even if the object carries several.
            return;
        }
}

// ---------------------------------------------------------------- GroundFire

void GroundFire::Light(int thrower, bool mine) {
    fromWhom = thrower;
    dealsDamage = mine;
    // The fire is pooled, so the tick count and the old particles of its last use are cleared
    // before the new burn starts.
    ticks_ = 0;
    for (auto* p : GetComponentsInChildren<engine::ParticleSystem>(true)) {
        p->Clear();
        p->Play();
    }
    StartSequence(Burn());
}

void GroundFire::OnDisable() {}

engine::Sequence GroundFire::Burn() {
    // With the default 5 s and 0.5 s this gives 10 ticks. The small addition keeps a quotient such
    // as 9.99999 from being cut to 9. An interval of zero or less gives no ticks, and the fire is
    // recycled at once.
    const int count = tickInterval > 0 ? static_cast<int>(duration / tickInterval + 1e-4f) : 0;
    for (int i = 0; i < count; ++i) {
        // The wait comes before the damage, so the first burn lands after 0.5 s and the last at 5
        // s. Someone who stays in for the whole fire takes 10 times 4, which is 40.
        co_await engine::Seconds{tickInterval};
        ++ticks_;
        // Members that deal no damage still count the ticks, so their fire lasts as long as the
        // thrower's before it is recycled.
        if (!dealsDamage) continue;
        // Flat damage: standing anywhere in the fire burns the same.
        for (const BlastHit& h : ReceiversInRadius(context(), transform().position(), radius))
            h.receiver->Damage(damagePerTick, fromWhom);
    }
    OnRecycle();
}

// ---------------------------------------------------------------- templates

namespace {

struct GrenadeLooks {
    std::shared_ptr<engine::Mesh> body, cap, bottle, neck, barrel, band;
    std::shared_ptr<engine::Material> green, grey, glass, rag, red, yellow;
};

// Built on first use and then shared within a context. The body mesh doubles as the mark that the
// set is ready.
GrenadeLooks& Looks(engine::Context& ctx) {
    GrenadeLooks& l = ctx.Static<GrenadeLooks>();
    if (l.body) return l;
    l.body = engine::Mesh::Sphere(0.12f);
    l.cap = engine::Mesh::Cylinder(0.05f, 0.06f, 10);
    l.bottle = engine::Mesh::Cylinder(0.07f, 0.22f, 10);
    l.neck = engine::Mesh::Cylinder(0.03f, 0.1f, 8);
    l.barrel = engine::Mesh::Cylinder(0.3f, 0.8f, 14);
    l.band = engine::Mesh::Cylinder(0.32f, 0.06f, 14);
    l.green = engine::Material::Create({0.25f, 0.42f, 0.18f});
    l.grey = engine::Material::Create({0.55f, 0.55f, 0.58f});
    l.glass = engine::Material::Create({0.35f, 0.6f, 0.35f});
    l.rag = engine::Material::Unlit({1, 0.55f, 0.1f, 1});
    l.red = engine::Material::Create({0.78f, 0.16f, 0.12f});
    l.yellow = engine::Material::Create({0.95f, 0.78f, 0.15f});
    return l;
}

// Adds a child with a mesh and no collider, so the looks can be changed without altering how the
// body bounces.
void Look(engine::Context& ctx, engine::GameObject& root, std::shared_ptr<engine::Mesh> mesh,
          std::shared_ptr<engine::Material> mat, engine::Vector3 pos) {
    engine::GameObject* go = ctx.CreateGameObject("look", &root.transform());
    go->transform().SetLocalPosition(pos);
    go->AddComponent<engine::MeshRenderer>(std::move(mesh), std::move(mat));
}

// A thrown body: on layer 2 (line tests pass through it), a light rigid body and one collider.
template <class T>
T* Body(engine::Context& ctx, engine::GameObject*& root, const char* name, float mass, engine::Collider* (*shape)(engine::GameObject&)) {
    // The new object is handed back through `root` and its script as the result, which lets a
    // builder set the damage in the same statement. The shape is a plain function pointer, so the
    // lambdas passed in cannot capture anything.
    root = ctx.CreateGameObject(name);
    root->SetLayer(2);
    T* t = root->AddComponent<T>();
    root->AddComponent<engine::Rigidbody>()->SetMass(mass);
    shape(*root);
    return t;
}

engine::GameObject* BuildGrenade(engine::Context& ctx) {
    GrenadeLooks& l = Looks(ctx);
    engine::GameObject* root = nullptr;
    Body<ArmGrenade>(ctx, root, "grenadeTemplate", 0.4f, [](engine::GameObject& go) -> engine::Collider* {
        auto* c = go.AddComponent<engine::SphereCollider>(0.12f);
        c->SetBounciness(0.3f);
        return c;
    });
    // It bounces and settles near where it lands instead of rolling on across the map.
    root->GetComponent<engine::Rigidbody>()->SetAngularDrag(5);
    root->GetComponent<engine::Rigidbody>()->SetDrag(0.2f);
    Look(ctx, *root, l.body, l.green, {});
    Look(ctx, *root, l.cap, l.grey, {0, 0.13f, 0});
    return root;
}

engine::Collider* BottleShape(engine::GameObject& go) {
    return go.AddComponent<engine::CapsuleCollider>(0.07f, 0.36f);
}

engine::GameObject* BuildBottle(engine::Context& ctx) {
    GrenadeLooks& l = Looks(ctx);
    engine::GameObject* root = nullptr;
    // Sets the damage of a direct hit. The blast radius keeps its default but is not used, as a
    // bottle deals no area damage.
    Body<BotteBullet>(ctx, root, "bottleTemplate", 0.5f, BottleShape)->damage = 15;
    Look(ctx, *root, l.bottle, l.glass, {});
    Look(ctx, *root, l.neck, l.glass, {0, 0.16f, 0});
    return root;
}

engine::GameObject* BuildMolotov(engine::Context& ctx) {
    GrenadeLooks& l = Looks(ctx);
    engine::GameObject* root = nullptr;
    auto* m = Body<MolotovBullet>(ctx, root, "molotovBottleTemplate", 0.5f, BottleShape);
    m->damageRadius = 3;
    m->damage = 20;
    Look(ctx, *root, l.bottle, l.glass, {});
    Look(ctx, *root, l.neck, l.rag, {0, 0.16f, 0});
    return root;
}

engine::GameObject* BuildBarrelBomb(engine::Context& ctx) {
    GrenadeLooks& l = Looks(ctx);
    engine::GameObject* root = nullptr;
    Body<BigBarrelBomb>(ctx, root, "bigBarrelBombTemplate", 6, [](engine::GameObject& go) -> engine::Collider* {
        return go.AddComponent<engine::CapsuleCollider>(0.3f, 0.8f);
    })->damage = 70;
    Look(ctx, *root, l.barrel, l.red, {});
    Look(ctx, *root, l.band, l.yellow, {0, 0.2f, 0});
    Look(ctx, *root, l.band, l.yellow, {0, -0.2f, 0});
    return root;
}

engine::GameObject* BuildGroundFire(engine::Context& ctx) {
    engine::GameObject* root = ctx.CreateGameObject(kGroundFireTemplate);
    root->AddComponent<GroundFire>();
    // Layer 0 is the bright flame: fast, additive and shrinking. Layer 1 is the grey smoke above
    // it: slower, larger and growing as it fades. About 40 x 0.7 = 28 flames and 12 x 1.6 = 19
    // puffs are alive at once, well under the cap of 120.
    for (int layer = 0; layer < 2; ++layer) {
        engine::GameObject* go = ctx.CreateGameObject("flames", &root->transform());
        auto* p = go->AddComponent<engine::ParticleSystem>();
        p->loop = true;
        // The flames wait for GroundFire::Light, which starts them on each use.
        p->playOnAwake = false;
        p->rateOverTime = layer == 0 ? 40 : 12;
        p->maxParticles = 120;
        p->shape = engine::EmitterShape::Sphere;
        p->radius = 2.0f;
        p->coneAngle = 10;
        p->startLifetime = layer == 0 ? 0.7f : 1.6f;
        p->startSpeed = layer == 0 ? 1.8f : 1.0f;
        p->startSize = layer == 0 ? 0.5f : 0.8f;
        p->endSizeScale = layer == 0 ? 0.3f : 2.5f;
        p->startColor = layer == 0 ? engine::Color{1, 0.6f, 0.15f, 1} : engine::Color{0.3f, 0.28f, 0.25f, 0.6f};
        p->endColor = layer == 0 ? engine::Color{1, 0.15f, 0, 0} : engine::Color{0.2f, 0.2f, 0.2f, 0};
        p->gravityModifier = -0.1f;
        p->simulationSpace = engine::SimulationSpace::World;
        p->blend = layer == 0 ? engine::BlendMode::Additive : engine::BlendMode::Transparent;
    }
    return root;
}

}  // namespace

void RegisterGrenadeTemplate(engine::Context& ctx) {
    ctx.RegisterTemplate("grenadeTemplate", BuildGrenade);
    ctx.RegisterTemplate("bottleTemplate", BuildBottle);
    ctx.RegisterTemplate("molotovBottleTemplate", BuildMolotov);
    ctx.RegisterTemplate("bigBarrelBombTemplate", BuildBarrelBomb);
    // MolotovBullet spawns the fire by this same constant, so the two must stay in step.
    ctx.RegisterTemplate(kGroundFireTemplate, BuildGroundFire);
    RegisterExplosiveTemplates(ctx);
}

}  // namespace game
