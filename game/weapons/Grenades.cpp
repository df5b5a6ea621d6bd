#include "game/weapons/Grenades.h"

#include <algorithm>
#include <unordered_set>

#include "engine/audio/Audio.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/character/Health.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace game {

void ArmGrenade::OnSpawn() {
    exploded_ = false;
    parentNetworkView.Reset();
    if (auto* body = GetComponent<engine::Rigidbody>()) {
        body->SetVelocity({});
        body->SetAngularVelocity({});
    }
}

// Each spawn from the pool lights a new fuse; the sequence dies with the object's activity.
void ArmGrenade::OnEnable() { StartSequence(Fuse()); }

engine::Sequence ArmGrenade::Fuse() {
    co_await engine::Seconds{kFuse};
    Explode();
}

void ArmGrenade::Throw(float strength) {
    if (auto* body = GetComponent<engine::Rigidbody>()) body->SetVelocity(transform().forward() * strength);
}

float ArmGrenade::DamageAt(float distance) const {
    if (distance > damageRadius) return 0;
    const float t = damageRadius > 0 ? distance / damageRadius : 0;
    return damage * (1 - 0.5f * t);
}

void ArmGrenade::Explode() {
    if (exploded_) return;
    exploded_ = true;
    const engine::Vector3 at = transform().position();
    DamageInRadius();
    if (WeaponsPoolManager* pools = WeaponsPoolManager::instance(context()))
        pools->ShowBulletHitFX(at, engine::Vector3::up(), BulletType::Grenade);
    engine::AudioSystem& audio = engine::AudioSystem::Of(context());
    if (engine::ClipPtr clip = audio.clips().Find(kExplosionClip)) audio.PlayClipAtPoint(clip, at);
    OnRecycle();
}

void ArmGrenade::DamageInRadius() {
    // The thrower's member speaks for the grenade: every other member's copy is for show.
    engine::NetworkView* thrower = parentNetworkView.get();
    if (!thrower || !thrower->isMine()) return;
    const engine::Vector3 at = transform().position();
    // One hit per receiver, however many of its colliders the blast reaches; the nearest counts.
    std::unordered_set<const IDamageReciver*> hit;
    for (engine::Collider* c : engine::GetPhysics(context()).OverlapSphere(at, damageRadius)) {
        if (!c) continue;
        IDamageReciver* r = nullptr;
        for (const auto& comp : c->gameObject().components())
            if (!comp->destroyPending() && (r = dynamic_cast<IDamageReciver*>(comp.get()))) break;
        if (!r || !hit.insert(r).second) continue;
        // Distance to the nearest point of the collider's box: a blast at the feet hurts fully.
        const engine::PhysicsBounds b = c->bounds();
        const engine::Vector3 nearest{std::clamp(at.x, b.min.x, b.max.x), std::clamp(at.y, b.min.y, b.max.y),
                                      std::clamp(at.z, b.min.z, b.max.z)};
        const float d = (nearest - at).magnitude();
        if (const float dmg = DamageAt(d); dmg > 0) r->Damage(dmg, thrower->viewID());
    }
}

namespace {

engine::GameObject* BuildGrenade(engine::Context& ctx) {
    struct GrenadeLooks {
        std::shared_ptr<engine::Mesh> body, cap;
        std::shared_ptr<engine::Material> green, grey;
    };
    GrenadeLooks& l = ctx.Static<GrenadeLooks>();
    if (!l.body) {
        l.body = engine::Mesh::Sphere(0.12f);
        l.cap = engine::Mesh::Cylinder(0.05f, 0.06f, 10);
        l.green = engine::Material::Create({0.25f, 0.42f, 0.18f});
        l.grey = engine::Material::Create({0.55f, 0.55f, 0.58f});
    }
    engine::GameObject* root = ctx.CreateGameObject("grenadeTemplate");
    root->SetLayer(2);  // line tests pass through it
    root->AddComponent<ArmGrenade>();
    auto* body = root->AddComponent<engine::Rigidbody>();
    body->SetMass(0.4f);
    root->AddComponent<engine::SphereCollider>(0.12f);
    engine::GameObject* look = ctx.CreateGameObject("body", &root->transform());
    look->AddComponent<engine::MeshRenderer>(l.body, l.green);
    engine::GameObject* cap = ctx.CreateGameObject("cap", &root->transform());
    cap->transform().SetLocalPosition({0, 0.13f, 0});
    cap->AddComponent<engine::MeshRenderer>(l.cap, l.grey);
    return root;
}

}  // namespace

void RegisterGrenadeTemplate(engine::Context& ctx) { ctx.RegisterTemplate("grenadeTemplate", BuildGrenade); }

}  // namespace game
