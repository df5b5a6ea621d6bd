/*
 * Finds the damage receivers and bodies a blast reaches, runs a prop that blows up once its hit
 * points are gone, and builds the barrel, mine and bomb templates. Damage enters through
 * ApplyDamage; the hit that empties _hp sends the explode call, and Explode shows the blast on
 * each copy that gets it. The sending copy alone goes on to HurtAround, which uses the shared
 * radius helpers and may set off the next prop. The flags sending_ and exploded_ decide who hurts
 * and keep a copy from going off twice.
 */
#include "game/weapons/Explosives.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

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
#include "game/core/MatchState.h"
#include "game/weapons/Grenades.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace game {

std::vector<BlastHit> ReceiversInRadius(engine::Context& ctx, engine::Vector3 at, float radius) {
    std::vector<BlastHit> out;
    // Maps a receiver to its position in out, not to an element's address, because push_back may
    // move the elements. With colliders at distances 3 and 1, a receiver gets one entry whose
    // distance ends as 1.
    std::unordered_map<const IDamageReciver*, size_t> index;
    for (engine::Collider* c : engine::GetPhysics(ctx).OverlapSphere(at, radius)) {
        if (!c) continue;
        IDamageReciver* r = nullptr;
        for (const auto& comp : c->gameObject().components())
            if (!comp->destroyPending() && (r = dynamic_cast<IDamageReciver*>(comp.get()))) break;
        if (!r) continue;
        // Distance to the nearest point of the collider's box: a blast at the feet hurts fully.
        const engine::PhysicsBounds b = c->bounds();
        // Clamping each axis leaves a point inside the box unchanged, so a blast within the bounds
        // has distance 0. With at.y = 0 and a box from y = 1 to 2, the nearest y is 1.
        const engine::Vector3 nearest{std::clamp(at.x, b.min.x, b.max.x), std::clamp(at.y, b.min.y, b.max.y),
                                      std::clamp(at.z, b.min.z, b.max.z)};
        const float d = (nearest - at).magnitude();
        auto [it, fresh] = index.try_emplace(r, out.size());
        if (fresh) out.push_back({r, &c->gameObject(), d});
        else out[it->second].distance = std::min(out[it->second].distance, d);
    }
    return out;
}

float BlastDamageAt(float damage, float radius, float distance) {
    // The whole damage anywhere in reach: a blast is as dangerous at its edge as at its heart.
    return distance <= radius ? damage : 0;
}

int PushBodiesInRadius(engine::Context& ctx, engine::Vector3 at, float radius, float perMass) {
    if (GetMatchState(ctx).gameType != GameMode::FunPhysics) return 0;
    std::unordered_set<engine::Rigidbody*> pushed;
    for (engine::Collider* c : engine::GetPhysics(ctx).OverlapSphere(at, radius)) {
        if (!c) continue;
        auto* body = c->gameObject().GetComponent<engine::Rigidbody>();
        // Kinematic bodies are refused before the insert, so they are not counted. The insert
        // fails for a body already met through another collider, which keeps the impulse to one
        // per body.
        if (!body || body->isKinematic() || !pushed.insert(body).second) continue;
        const engine::Vector3 away = body->transform().position() - at;
        // A body exactly at the centre has no direction to be pushed in, and normalizing a
        // near-zero vector is meaningless. It still counts in the result, having been inserted
        // already.
        if (away.magnitude() < 0.00001f) continue;
        // Scaling by mass gives light and heavy bodies the same change of speed: at 25 per unit, a
        // mass of 8 receives an impulse of 200.
        body->AddForce(away.normalized() * (perMass * body->mass()), engine::ForceMode::Impulse);
    }
    return static_cast<int>(pushed.size());
}

// ---------------------------------------------------------------- ExplodableObject

ExplodableObject::ExplodableObject() { RegisterRpc(kExplodeRPC, &ExplodableObject::ExplodeRPC); }

void ExplodableObject::ApplyDamage(float val, int fromWhom) {
    // NaN has to stop here: it would turn _hp into NaN, fail the "still above 0" test below and
    // set the prop off. A negative value would heal.
    if (!std::isfinite(val) || val < 0) return;
    if (_hp <= 0) return;
    _hp -= val;
    // Recorded before the blast because HurtAround credits it. Hits arriving once _hp is used up
    // return earlier and cannot take the credit over.
    lastAttacker_ = fromWhom;
    if (_hp > 0) return;
    auto* view = GetComponent<engine::NetworkView>();
    // Raised only for the length of the RPC call, so an ExplodeRPC run locally inside it passes
    // true to Explode, while copies reached over the network pass false and only show the blast.
    sending_ = true;
    const bool sent = view && view->viewID() != 0 && view->RPC(kExplodeRPC, net::RpcTarget::All);
    sending_ = false;
    if (!sent) Explode(true);  // no room: this copy is the only one
}

void ExplodableObject::ApplyHeal(float val) {
    if (std::isfinite(val) && val > 0) _hp += val;
}

void ExplodableObject::ExplodeRPC(const engine::RpcInfo&) { Explode(sending_); }

void ExplodableObject::Explode(bool hurtAround) {
    // A later member may send it again: every copy goes off once.
    if (exploded_) return;
    exploded_ = true;
    // A copy that had counted less damage, say 25 points left, drops to 0 here, so later hits on
    // it return early instead of sending the call again.
    _hp = std::min(_hp, 0.0f);
    engine::Transform& t = transform();
    if (WeaponsPoolManager* pools = WeaponsPoolManager::instance(context()))
        pools->ShowBulletHitFX(t.position(), engine::Vector3::up(), BulletType::BigBarrelBomb);
    engine::AudioSystem& audio = engine::AudioSystem::Of(context());
    if (engine::ClipPtr clip = audio.clips().Find(BaseGrenade::kExplosionClip)) audio.PlayClipAtPoint(clip, t.position());
    // Hidden and made untouchable rather than destroyed, since the object must live on for the two
    // delayed calls below.
    for (auto* r : GetComponentsInChildren<engine::RenderComponent>(true)) r->SetEnabled(false);
    for (auto* c : GetComponentsInChildren<engine::Collider>(true)) c->SetEnabled(false);
    if (hurtAround && blastRadius > 0) Invoke("HurtAround", kChainDelay, [this] { HurtAround(); });
    Invoke("Destroy", kRemoveAfter, [this] {
        auto* view = GetComponent<engine::NetworkView>();
        // Without a network id the object exists only here and is destroyed directly. Otherwise
        // only the owner goes on, and the network removal covers the other copies.
        if (!view || view->viewID() == 0) {
            context().Destroy(&gameObject());
            return;
        }
        if (!view->isMine()) return;
        if (engine::NetworkService* net = engine::GetNetwork(context())) net->Destroy(&gameObject());
    });
}

void ExplodableObject::HurtAround() {
    const engine::Vector3 at = transform().position();
    for (const BlastHit& h : ReceiversInRadius(context(), at, blastRadius)) {
        // The prop's own receiver is passed over, so a blast never damages its source.
        if (h.object == &gameObject()) continue;
        if (const float dmg = BlastDamageAt(blastDamage, blastRadius, h.distance); dmg > 0)
            h.receiver->Damage(dmg, lastAttacker_);
    }
    PushBodiesInRadius(context(), at, blastRadius);
}

// ---------------------------------------------------------------- templates

namespace {

struct ExplosiveLooks {
    std::shared_ptr<engine::Mesh> drum, band, cap, disk, bomb;
    std::shared_ptr<engine::Material> red, darkRed, yellow, steel, black, blink;
};

ExplosiveLooks& Looks(engine::Context& ctx) {
    ExplosiveLooks& l = ctx.Static<ExplosiveLooks>();
    // The drum doubles as the "already built" mark. The set is made once per context, and all the
    // templates share its meshes and materials, so altering one material changes every prop using
    // it.
    if (l.drum) return l;
    l.drum = engine::Mesh::Cylinder(0.4f, 1.1f, 16);
    l.band = engine::Mesh::Cylinder(0.42f, 0.07f, 16);
    l.cap = engine::Mesh::Cylinder(0.08f, 0.06f, 8);
    l.disk = engine::Mesh::Cylinder(0.3f, 0.08f, 16);
    l.bomb = engine::Mesh::RoundedBox({0.5f, 0.35f, 0.35f}, 0.06f);
    l.red = engine::Material::Create({0.78f, 0.16f, 0.12f});
    l.darkRed = engine::Material::Create({0.5f, 0.08f, 0.06f});
    l.yellow = engine::Material::Create({0.95f, 0.78f, 0.15f});
    l.steel = engine::Material::Create({0.45f, 0.47f, 0.5f});
    l.black = engine::Material::Create({0.12f, 0.12f, 0.13f});
    l.blink = engine::Material::Unlit({1, 0.2f, 0.15f, 1});
    return l;
}

engine::GameObject* Look(engine::Context& ctx, engine::GameObject& parent, std::shared_ptr<engine::Mesh> mesh,
                         std::shared_ptr<engine::Material> mat, engine::Vector3 pos) {
    engine::GameObject* go = ctx.CreateGameObject("look", &parent.transform());
    // Parented to the root, so Explode finds the renderer among the children and hides it. The
    // part has no collider of its own.
    go->transform().SetLocalPosition(pos);
    go->AddComponent<engine::MeshRenderer>(std::move(mesh), std::move(mat));
    return go;
}

// A red drum with yellow bands, standing on its base; its collider carries the receiver.
engine::GameObject* BuildBarrel(engine::Context& ctx) {
    ExplosiveLooks& l = Looks(ctx);
    engine::GameObject* root = ctx.CreateGameObject(kExplodableBarrelTemplate);
    root->AddComponent<engine::NetworkView>();
    auto* e = root->AddComponent<ExplodableObject>();
    e->blastRadius = 4;
    // More than the default 40 hit points of another such prop, so full damage from one barrel is
    // enough to set off the next.
    e->blastDamage = 70;
    root->AddComponent<DamageReciver2>();
    // Centred at half its height, the box spans y = 0 to 1.1 like the drum, putting the object's
    // origin on the ground.
    root->AddComponent<engine::BoxCollider>(engine::Vector3{0.8f, 1.1f, 0.8f})->SetCenter({0, 0.55f, 0});
    Look(ctx, *root, l.drum, l.red, {0, 0.55f, 0});
    Look(ctx, *root, l.band, l.yellow, {0, 0.3f, 0});
    Look(ctx, *root, l.band, l.yellow, {0, 0.8f, 0});
    Look(ctx, *root, l.cap, l.darkRed, {0.2f, 1.12f, 0});
    return root;
}

engine::GameObject* BuildMine(engine::Context& ctx) {
    ExplosiveLooks& l = Looks(ctx);
    engine::GameObject* root = ctx.CreateGameObject(kGroundMineTemplate);
    root->SetLayer(2);  // line tests pass over it
    root->AddComponent<engine::NetworkView>();
    auto* mine = root->AddComponent<GroundMine>();
    mine->damageRadius = 4;
    mine->damage = 60;
    // What steps on it: a flat trigger a little wider than the plate.
    root->AddComponent<engine::BoxCollider>(engine::Vector3{0.9f, 0.4f, 0.9f})->SetTrigger(true);
    Look(ctx, *root, l.disk, l.steel, {0, 0.04f, 0});
    Look(ctx, *root, l.cap, l.blink, {0, 0.1f, 0});
    return root;
}

engine::GameObject* BuildMegaBomb(engine::Context& ctx) {
    ExplosiveLooks& l = Looks(ctx);
    engine::GameObject* root = ctx.CreateGameObject(kMegaBombTemplate);
    root->SetLayer(2);
    root->AddComponent<engine::NetworkView>();
    auto* bomb = root->AddComponent<MegaBombItem>();
    bomb->damageRadius = 7;
    bomb->damage = 80;
    // The body sits on the same object as the collider, which is where PushBodiesInRadius looks
    // for it.
    root->AddComponent<engine::Rigidbody>()->SetMass(8);
    root->AddComponent<engine::BoxCollider>(engine::Vector3{0.5f, 0.35f, 0.35f});
    Look(ctx, *root, l.bomb, l.black, {});
    Look(ctx, *root, l.cap, l.blink, {0, 0.2f, 0});
    return root;
}

}  // namespace

void RegisterExplosiveTemplates(engine::Context& ctx) {
    ctx.RegisterTemplate(kExplodableBarrelTemplate, BuildBarrel);
    ctx.RegisterTemplate(kGroundMineTemplate, BuildMine);
    ctx.RegisterTemplate(kMegaBombTemplate, BuildMegaBomb);
}

}  // namespace game
