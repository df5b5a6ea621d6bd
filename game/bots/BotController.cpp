#include "game/bots/BotController.h"

#include <chrono>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/character/JetPack.h"
#include "game/character/Pickups.h"
#include "game/match/GameController.h"
#include "game/weapons/Weapons.h"
#include "game/core/MatchState.h"
#include "game/zombies/ZombieBot.h"

namespace game {

namespace {

// The weapon's own range from its data: swung weapons are melee, launchers middle or far.
WeaponRange RangeOf(const BaseWeaponScript& w) { return w.data.melee ? WeaponRange::Melee : w.data.range; }

// Launchers: missiles and grenades go off where they land.
bool ExplosiveOf(const BaseWeaponScript& w) {
    switch (w.data.bulletType) {
        case BulletType::Missile1:
        case BulletType::Grenade:
        case BulletType::SingleTank1:
        case BulletType::DoubleTank1:
        case BulletType::MolotovBottle:
        case BulletType::BigBarrelBomb: return true;
        default: return false;
    }
}

// Where a shot should go on a character's body: its chest.
engine::Vector3 AimPointOf(CharacterMotor& m) {
    return m.transform().position() + engine::Vector3{0, 0.9f * globalScaleKoeff * 2, 0};
}

// True when nothing but the target (or nothing at all) lies between the eyes and the point.
bool InSight(engine::Context& ctx, engine::Vector3 from, engine::Vector3 to, const engine::GameObject& self,
             const engine::GameObject& target) {
    const engine::Vector3 d = to - from;
    const float len = d.magnitude();
    if (len < 1e-3f) return true;
    for (const engine::RaycastHit& hit :
         engine::GetPhysics(ctx).RaycastAll(from, d / len, len, engine::kDefaultRaycastLayers,
                                            engine::QueryTriggerInteraction::Ignore)) {
        const engine::GameObject* go = hit.collider ? &hit.collider->gameObject() : nullptr;
        if (!go) continue;
        const engine::GameObject* root = &go->transform().root().gameObject();
        if (root == &self) continue;
        return root == &target;
    }
    return true;
}

}  // namespace

BotController::BotController(BotDifficulty difficulty, std::uint64_t seed)
    : brain_(std::make_unique<BotBrain>(nullptr, difficulty, seed)) {}

BotController::~BotController() = default;

void BotController::Awake() { motor_ = GetComponent<CharacterMotor>(); }

void BotController::Update() {
    CharacterMotor* m = motor_.get();
    if (!m || !m->isMine()) return;  // only the owner's copy decides
    const auto began = std::chrono::steady_clock::now();
    brain_->SetNavMesh(engine::NavWorld::Of(context()).mesh());
    const BotSenses senses = Sense(context().time().deltaTime);
    ++thinks;
    Apply(scriptedBrain ? scriptedBrain(senses) : brain_->Think(senses));
    busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

BotSenses BotController::Sense(float dt) {
    BotSenses s;
    CharacterMotor* m = motor_.get();
    if (!m) return s;
    engine::Context& ctx = context();
    s.dt = dt;
    s.time = m->SharedClock();
    s.position = m->transform().position();
    const engine::Transform* eyes = m->FPSCameraPosition.get();
    s.eyes = eyes ? eyes->position() : s.position + engine::Vector3{0, 1.5f * globalScaleKoeff * 2, 0};
    s.yaw = WrapDegrees(m->transform().eulerAngles().y);
    s.grounded = m->IsGrounded();
    // Parked between periods: nothing to do until the next one.
    s.alive = m->IsAlive() && !(m->health && m->health->isInPauseMode);
    s.hp = m->HP();
    s.maxHp = static_cast<float>(m->playerInfo.max_hp);
    s.tookDamage = lastHp_ >= 0 && s.hp < lastHp_;
    lastHp_ = s.hp;
    if (auto* set = dynamic_cast<PlayerWeaponManager*>(m->Weapons())) {
        s.currentWeapon = set->CurrentGunId();
        s.reloading = set->CurrentIsReloading();
        for (const auto& r : set->ActiveGuns)
            if (const BaseWeaponScript* w = r.get())
                s.weapons.push_back({w->ID(), RangeOf(*w), w->ammo < 0 ? 0 : w->ammo, w->totalAmmoCount, ExplosiveOf(*w)});
    }
    const bool survival = GetMatchState(ctx).gameType == GameMode::ZombieSurvival;
    std::vector<CharacterMotor*> all;
    if (const GameController* gc = GameController::instance()) {
        all.push_back(gc->OurPlayer.get());
        for (const auto& o : gc->OtherPlayers) all.push_back(o.get());
    }
    for (CharacterMotor* other : all) {
        if (!other || other == m || !other->IsAlive()) continue;
        if (other->health && other->health->isInPauseMode) continue;  // parked out of the map
        // Team mates are never enemies, but the line of fire keeps clear of them; outside the team
        // mode everybody is an enemy, except in survival, where the characters stand together.
        if ((m->myTeam != TeamID::None && other->myTeam == m->myTeam) || survival) {
            s.mates.push_back(AimPointOf(*other));
            continue;
        }
        BotEnemy e;
        e.viewId = other->ViewId();
        e.position = other->transform().position();
        e.aimPoint = AimPointOf(*other);
        e.hp = other->HP();
        e.visible = InSight(ctx, s.eyes, e.aimPoint, gameObject(), other->gameObject());
        s.enemies.push_back(e);
    }
    // Zombies are everybody's enemies (the sandbox's too).
    for (zombies::BotController* z : zombies::GetZombieRoster(ctx).Living()) {
        BotEnemy e;
        e.viewId = z->ViewId();
        e.position = z->transform().position();
        e.aimPoint = e.position + engine::Vector3{0, z->bodyHeight * 0.55f, 0};
        e.hp = z->hp;
        e.visible = InSight(ctx, s.eyes, e.aimPoint, gameObject(), z->gameObject());
        s.enemies.push_back(e);
    }
    for (engine::GameObject* go : ctx.FindGameObjectsWithTag(kLifeTag))
        if (go->activeInHierarchy()) s.healthPickups.push_back(go->transform().position());
    return s;
}

void BotController::Apply(const BotCommand& c) {
    CharacterMotor* m = motor_.get();
    if (!m) return;
    // The move direction is the controls' stick: sideways and forwards in the character's frame.
    engine::Vector3 dir{c.moveDirection.x, 0, c.moveDirection.z};
    if (!engine::Finite(dir)) dir = engine::Vector3::zero();
    if (dir.sqrMagnitude() > 1) dir = dir.normalized();
    const engine::Vector3 local = engine::Quaternion::Inverse(m->transform().rotation()) * dir;
    m->moveNormalDir = {local.x, local.z};
    auto* set = dynamic_cast<PlayerWeaponManager*>(m->Weapons());
    if (c.aimPoint && engine::Finite(*c.aimPoint)) {
        m->SetTargetAndLookPoint(*c.aimPoint);
        if (set) set->bulletTargetPoint = *c.aimPoint;
    }
    if (c.selectWeapon && !c.selectWeapon->empty() && set && set->CurrentGunId() != *c.selectWeapon)
        m->SelectWeapon(*c.selectWeapon);
    if (c.jump && !jumpHeld_) m->Jump();
    jumpHeld_ = c.jump;
    if (c.throwGrenade && !grenadeHeld_) m->ThrowGrenade();
    grenadeHeld_ = c.throwGrenade;
    // Held like the button: a press starts, a release stops; a press refused (mid-turn, mid-reload)
    // is pressed again while held, as a thumb would.
    if (c.shoot && !m->isNowShooting && !m->isInRotatingState()) m->StartShoot(0);
    else if (!c.shoot && shootHeld_) m->StopShooting();
    shootHeld_ = c.shoot;
    if (JetPack* jet = m->myJetPack.get()) {
        if (c.jetpack && !jetHeld_) jet->StartFlight();
        else if (!c.jetpack && jetHeld_) jet->StopFlight();
    }
    jetHeld_ = c.jetpack;
}

}  // namespace game
